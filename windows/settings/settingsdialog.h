// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;
QT_END_NAMESPACE

class AppState;

namespace ZentAccount {
struct User;
}

/**
 * The preferences window: a category list on the left (Appearance, Editor,
 * Window, Sync, Account) and one page per category on the right. There is no
 * OK or Cancel: every control shows the stored preference when its page is
 * built and stores its value the moment the user changes it, and whoever
 * follows that preference reacts to PreferencesRepository::changed. The
 * Sync page shows the sync engine's state and starts a sync on demand; the
 * Account page shows whether the user is signed in and opens the account
 * window, the browser sign-in and the sign-out.
 *
 * The window is shown without waiting and is usually deleted when it closes,
 * together with any account window opened from it. Its connections to the
 * long-lived objects (themes, account client, sync engine) all have the
 * dialog as their context, so nothing reaches it once it is gone.
 *
 * The frame (window, category list, chrome colours, page building blocks)
 * lives in settingsdialog.cpp, the pages in settingsdialogpages.cpp.
 */
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(AppState *state, QWidget *parent = nullptr);

    /// Paints the category list, and the navigation of the account windows opened
    /// from the dialog, in the light or dark colours of the palette in force.
    void rebuildChrome();
    /// The category list's style sheet for the palette in force.
    static QString navigationStyleSheet();
    /// The Account page's sign-in text and buttons for the sign-in state now.
    void refreshAccountPage();

    /**
     * The sync engine's part of the Sync page; the dialog calls it with the
     * display text of the state of the application state's engine, when it is
     * built and at every change of that state. Until the first call the page
     * has no engine to show: its Status section stays hidden. Each call shows
     * `stateText` as the status while the user is signed in, and offers "Sync
     * now", which emits syncNowRequested().
     */
    void setSyncStateText(const QString &stateText);

signals:
    /// "Sync now" was clicked; the application state's sync engine answers it.
    void syncNowRequested();

public slots:
    /// Shows the page of that category row.
    void onCategoryChanged(int row);

private:
    // The categories, in list order; a row's index is also its page's index.
    enum class Category { Appearance = 0, Editor, Window, Sync, Account };
    static constexpr int CategoryCount = 5;

    // Frame (settingsdialog.cpp)
    QWidget *createSectionHeader(const QString &title, const QString &description);
    QFrame *createSeparator();
    /// An empty page with its title: the skeleton every page starts from.
    QVBoxLayout *startPage(QWidget *page, Category category);
    /// Spacing, a separator and spacing again: what stands between two sections.
    void addSectionBreak(QVBoxLayout *layout);
    static QString categoryText(Category category);

    // Pages (settingsdialogpages.cpp)
    QWidget *createAppearancePage();
    QWidget *createEditorPage();
    QWidget *createWindowPage();
    QWidget *createSyncPage();
    QWidget *createAccountPage();
    /// A check box showing the stored boolean `key` (else `fallback`) that stores each toggle.
    QCheckBox *createPreferenceCheckBox(const QString &text, const QString &objectName,
                                        const QString &key, bool fallback, QWidget *page);
    /// A spin box showing the stored number `key` (else `fallback`) that stores each change.
    QSpinBox *createPreferenceSpinBox(const QString &objectName, const QString &key, int fallback,
                                      int minimum, int maximum, const QString &suffix,
                                      QWidget *page);
    /**
     * The store refused a control's new value: the control shows the stored value
     * again, set by `showStored` without the control's signals, and a box says that
     * the setting was not saved.
     */
    void refuseChange(QWidget *control, const std::function<void()> &showStored);
    /// The Sync page's status, button and controls for the sign-in state now.
    void refreshSyncPage();
    /// The interval and its label: usable while signed in with automatic sync on.
    void refreshSyncInterval();
    /// How the Account page names a signed-in user: the name, the e-mail, or both.
    static QString accountName(const ZentAccount::User &user);
    void openAccountScreen();
    void signIn();
    void signOut();

    AppState *m_state;
    QListWidget *m_categoryList = nullptr;
    QStackedWidget *m_pages = nullptr;

    // The controls, each null until its page is built.
    QComboBox *m_themeCombo = nullptr;
    QCheckBox *m_stenoCheck = nullptr;
    QSpinBox *m_bodySizeSpin = nullptr;
    QCheckBox *m_closeToTrayCheck = nullptr;
    QCheckBox *m_startMinimizedCheck = nullptr;
    QWidget *m_syncStatusSection = nullptr;
    QLabel *m_syncStatusLabel = nullptr;
    QPushButton *m_syncNowButton = nullptr;
    QCheckBox *m_autoSyncCheck = nullptr;
    QLabel *m_syncIntervalLabel = nullptr;
    QSpinBox *m_syncIntervalSpin = nullptr;
    QCheckBox *m_offlineBannerCheck = nullptr;
    QLabel *m_signedInLabel = nullptr;
    QPushButton *m_manageAccountButton = nullptr;
    QPushButton *m_signInButton = nullptr;
    QPushButton *m_signOutButton = nullptr;

    /// The sync engine's state as last reported; null while no engine reports here.
    QString m_syncStateText;
};
