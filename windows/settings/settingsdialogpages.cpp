// SPDX-License-Identifier: MIT
// The preferences window's five pages. Each control is given its stored value
// before its change signal is connected, so building a page stores nothing;
// from then on every change is stored at once.
#include "windows/settings/settingsdialog.h"

#include "state/appstate.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/syncengine.h"
#include "widgets/messages/plainmessagebox.h"
#include "widgets/placement/windowplacement.h"
#include "windows/common/browsersignin.h"

#include <ZentAccount/accountscreen.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/user.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString DefaultThemeMode = QStringLiteral("system");
constexpr int MinimumBodyPoints = 9;
constexpr int MaximumBodyPoints = 18;

constexpr int Indent = 12;
const QSize AccountScreenSize(720, 560);

/// The form of a section's labelled fields, indented under its header.
QFormLayout *indentedForm(int verticalSpacing = 10)
{
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(verticalSpacing);
    form->setContentsMargins(Indent, 4, 0, 0);
    return form;
}

/// A row or column of check boxes and buttons, indented under its section's header.
template<typename BoxLayout>
BoxLayout *indentedBox(int spacing = -1)
{
    auto *box = new BoxLayout;
    box->setContentsMargins(Indent, 0, 0, 0);
    if (spacing >= 0)
        box->setSpacing(spacing);
    return box;
}

} // namespace

QCheckBox *SettingsDialog::createPreferenceCheckBox(const QString &text, const QString &objectName,
                                                    const QString &key, bool fallback,
                                                    QWidget *page)
{
    auto *check = new QCheckBox(text, page);
    check->setObjectName(objectName);
    // The initial value is set before the signal is connected, so the setChecked here emits
    // toggled with no slot attached and nothing is written back.
    check->setChecked(m_state->preferences()->getBool(key, fallback));
    connect(check, &QCheckBox::toggled, this, [this, check, key, fallback](bool checked) {
        // Every toggle writes at once; only a failed setBool leads to refuseChange, which reloads
        // getBool(key, fallback) so the box shows what is actually stored.
        if (!m_state->preferences()->setBool(key, checked))
            refuseChange(check, [this, check, key, fallback] {
                check->setChecked(m_state->preferences()->getBool(key, fallback));
            });
    });
    return check;
}

// Works like createPreferenceCheckBox for an integer preference: the box shows getInt(key,
// fallback) inside [minimum, maximum] with the given suffix, writes each new value with setInt,
// and reloads the stored value through refuseChange when the write fails.
QSpinBox *SettingsDialog::createPreferenceSpinBox(const QString &objectName, const QString &key,
                                                  int fallback, int minimum, int maximum,
                                                  const QString &suffix, QWidget *page)
{
    auto *spin = new QSpinBox(page);
    spin->setObjectName(objectName);
    // The range must be set before setValue, or the value would be clamped to QSpinBox's default
    // range of 0 to 99 instead of the caller's bounds.
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    // A stored number out of range shows as the nearest bound and stays stored
    // as it is until the user picks a value.
    spin->setValue(m_state->preferences()->getInt(key, fallback));
    // valueChanged fires for each arrow step and each accepted keystroke, so every intermediate
    // value is written, not just the last one.
    connect(spin, &QSpinBox::valueChanged, this, [this, spin, key, fallback](int value) {
        if (!m_state->preferences()->setInt(key, value))
            refuseChange(spin, [this, spin, key, fallback] {
                spin->setValue(m_state->preferences()->getInt(key, fallback));
            });
    });
    return spin;
}

// Puts the control back to its stored value and then warns. The blocker lives only in the inner
// scope: while showStored runs, the control emits no change signal, so the reset does not call the
// preference's setter again and start another failed write. The warning opens after signals are
// unblocked.
void SettingsDialog::refuseChange(QWidget *control, const std::function<void()> &showStored)
{
    {
        const QSignalBlocker blocker(control);
        showStored();
    }
    PlainMessageBox::show(this, QMessageBox::Warning, tr("Setting Not Saved"),
                          tr("The setting could not be saved, so it keeps its previous value."));
}

// --- Appearance ------------------------------------------------------------------

QWidget *SettingsDialog::createAppearancePage()
{
    auto *page = new QWidget;
    QVBoxLayout *layout = startPage(page, Category::Appearance);
    layout->addWidget(createSectionHeader(
        tr("Theme"), tr("Choose how Zentrio Notes looks. System follows your desktop's light or "
                        "dark mode automatically.")));

    m_themeCombo = new QComboBox(page);
    m_themeCombo->setObjectName(QStringLiteral("themeCombo"));
    m_themeCombo->addItem(tr("System"), QStringLiteral("system"));
    m_themeCombo->addItem(tr("Light"), QStringLiteral("light"));
    m_themeCombo->addItem(tr("Dark"), QStringLiteral("dark"));
    // Matched exactly: a stored word in other letter case is no theme, and the
    // theme manager treats it as System too.
    const auto showStoredTheme = [this] {
        // findData compares against the item data words, so it returns -1 for a stored word that
        // matches none of them.
        const int stored = m_themeCombo->findData(
            m_state->preferences()->get(PreferenceKeys::ThemeMode, DefaultThemeMode));
        // std::max turns the -1 into index 0, which is System; for example, a stored "Dark" gives
        // -1 and shows System.
        m_themeCombo->setCurrentIndex(std::max(stored, 0));
    };
    // Called before the connection below, so changing the index away from -1 emits
    // currentIndexChanged with no slot yet and stores nothing.
    showStoredTheme();
    // The lambda keeps its own copy of showStoredTheme, which captures this; refuseChange reuses
    // it to restore the combo.
    connect(m_themeCombo, &QComboBox::currentIndexChanged, this, [this, showStoredTheme] {
        // The item data word is what gets stored, not the translated label, so the stored value is
        // the same whatever the interface language.
        if (!m_state->preferences()->set(PreferenceKeys::ThemeMode,
                                         m_themeCombo->currentData().toString()))
            refuseChange(m_themeCombo, showStoredTheme);
    });

    QFormLayout *form = indentedForm();
    form->addRow(tr("Theme"), m_themeCombo);
    layout->addLayout(form);
    layout->addStretch();
    return page;
}

// --- Editor ----------------------------------------------------------------------

QWidget *SettingsDialog::createEditorPage()
{
    auto *page = new QWidget;
    QVBoxLayout *layout = startPage(page, Category::Editor);

    layout->addWidget(createSectionHeader(
        tr("Layout"), tr("Steno mode flips the note list so the oldest note is at the top and "
                         "the search bar moves to the bottom — a steno-pad feel for rapid "
                         "capture.")));
    m_stenoCheck = createPreferenceCheckBox(tr("Enable Steno mode"), QStringLiteral("stenoCheck"),
                                            PreferenceKeys::StenoMode, false, page);
    auto *stenoRow = indentedBox<QHBoxLayout>();
    stenoRow->addWidget(m_stenoCheck);
    stenoRow->addStretch();
    layout->addLayout(stenoRow);

    addSectionBreak(layout);
    layout->addWidget(createSectionHeader(
        tr("Typography"),
        tr("Adjust the base size of the note body. Headings and code scale along with it.")));
    // Bounds come from MinimumBodyPoints and MaximumBodyPoints, 9 to 18; the fallback from
    // PreferenceKeys applies only when nothing is stored.
    m_bodySizeSpin =
        createPreferenceSpinBox(QStringLiteral("bodySizeSpin"), PreferenceKeys::EditorBodyPoints,
                                PreferenceKeys::DefaultEditorBodyPoints, MinimumBodyPoints,
                                MaximumBodyPoints, tr(" pt"), page);
    QFormLayout *form = indentedForm();
    form->addRow(tr("Body size"), m_bodySizeSpin);
    layout->addLayout(form);

    layout->addStretch();
    return page;
}

// --- Window ----------------------------------------------------------------------

QWidget *SettingsDialog::createWindowPage()
{
    auto *page = new QWidget;
    QVBoxLayout *layout = startPage(page, Category::Window);

    layout->addWidget(createSectionHeader(
        tr("System Tray"),
        tr("Keep Zentrio Notes running in the background for instant capture without a cold "
           "start.")));

    m_closeToTrayCheck =
        createPreferenceCheckBox(tr("Close to tray"), QStringLiteral("closeToTrayCheck"),
                                 PreferenceKeys::CloseToTray, false, page);
    m_closeToTrayCheck->setToolTip(
        tr("When enabled, closing the window hides it to the system tray instead of quitting."));
    m_startMinimizedCheck = createPreferenceCheckBox(tr("Start minimized to tray"),
                                                     QStringLiteral("startMinimizedCheck"),
                                                     PreferenceKeys::StartMinimized, false, page);
    m_startMinimizedCheck->setToolTip(
        tr("Launch Zentrio Notes directly to the tray — useful for autostart at login."));

    // A spacing of 6 pixels between the two tray check boxes; the other rows keep the style's
    // spacing.
    auto *boxes = indentedBox<QVBoxLayout>(6);
    boxes->addWidget(m_closeToTrayCheck);
    boxes->addWidget(m_startMinimizedCheck);
    layout->addLayout(boxes);

    layout->addStretch();
    return page;
}

// --- Sync ------------------------------------------------------------------------

QWidget *SettingsDialog::createSyncPage()
{
    auto *page = new QWidget;
    QVBoxLayout *layout = startPage(page, Category::Sync);

    // The status and "Sync now" belong to the sync engine: the section shows
    // once an engine reports its state (setSyncStateText).
    m_syncStatusSection = new QWidget(page);
    m_syncStatusSection->setObjectName(QStringLiteral("syncStatusSection"));
    auto *statusLayout = new QVBoxLayout(m_syncStatusSection);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    // Uses the page's own spacing, so the header, status row and break inside the section sit as
    // they would if laid directly on the page.
    statusLayout->setSpacing(layout->spacing());
    statusLayout->addWidget(
        createSectionHeader(tr("Status"), tr("Current sync state and a quick manual trigger.")));
    m_syncStatusLabel = new QLabel(m_syncStatusSection);
    m_syncStatusLabel->setObjectName(QStringLiteral("syncStatusLabel"));
    m_syncStatusLabel->setTextFormat(Qt::PlainText);
    m_syncNowButton = new QPushButton(tr("Sync now"), m_syncStatusSection);
    m_syncNowButton->setObjectName(QStringLiteral("syncNowButton"));
    // The click is only forwarded as the dialog's syncNowRequested signal; the page starts no sync
    // itself.
    connect(m_syncNowButton, &QPushButton::clicked, this, &SettingsDialog::syncNowRequested);
    auto *statusRow = indentedBox<QHBoxLayout>();
    statusRow->addWidget(m_syncStatusLabel);
    statusRow->addStretch();
    statusRow->addWidget(m_syncNowButton);
    statusLayout->addLayout(statusRow);
    // The break sits inside the section, so it hides and shows together with the status.
    addSectionBreak(statusLayout);
    // Hidden until setSyncStateText is first called.
    m_syncStatusSection->setVisible(false);
    layout->addWidget(m_syncStatusSection);

    layout->addWidget(createSectionHeader(
        tr("Automatic Sync"),
        tr("Push local changes and pull updates from the server in the background.")));
    m_autoSyncCheck =
        createPreferenceCheckBox(tr("Enable automatic sync"), QStringLiteral("autoSyncCheck"),
                                 PreferenceKeys::AutoSync, PreferenceKeys::DefaultAutoSync, page);
    // The fallback and the bounds are SyncEngine's interval constants, and the suffix reads as
    // minutes.
    m_syncIntervalSpin = createPreferenceSpinBox(
        QStringLiteral("syncIntervalSpin"), PreferenceKeys::SyncIntervalMinutes,
        SyncEngine::DefaultIntervalMinutes, SyncEngine::MinIntervalMinutes,
        SyncEngine::MaxIntervalMinutes, tr(" min"), page);
    // Connected after createPreferenceCheckBox made its own connection, so Qt runs the store slot
    // first and this one second. The interval is greyed or enabled as soon as the box toggles.
    connect(m_autoSyncCheck, &QCheckBox::toggled, this, &SettingsDialog::refreshSyncInterval);
    auto *automatic = indentedBox<QVBoxLayout>(8);
    automatic->addWidget(m_autoSyncCheck);
    auto *intervalRow = new QHBoxLayout;
    m_syncIntervalLabel = new QLabel(tr("Interval:"), page);
    m_syncIntervalLabel->setObjectName(QStringLiteral("syncIntervalLabel"));
    m_syncIntervalLabel->setBuddy(m_syncIntervalSpin);
    intervalRow->addWidget(m_syncIntervalLabel);
    intervalRow->addWidget(m_syncIntervalSpin);
    intervalRow->addStretch();
    automatic->addLayout(intervalRow);
    layout->addLayout(automatic);

    addSectionBreak(layout);
    layout->addWidget(
        createSectionHeader(tr("Notifications"), tr("Toast messages about sync state.")));
    m_offlineBannerCheck = createPreferenceCheckBox(
        tr("Show a banner when offline"), QStringLiteral("offlineBannerCheck"),
        PreferenceKeys::ShowOfflineNotification, PreferenceKeys::DefaultShowOfflineNotification,
        page);
    auto *bannerRow = indentedBox<QHBoxLayout>();
    bannerRow->addWidget(m_offlineBannerCheck);
    bannerRow->addStretch();
    layout->addLayout(bannerRow);

    layout->addStretch();
    // Applies the signed-in state to the controls just built; it must come after every sync
    // control exists, or the null ones would be skipped.
    refreshSyncPage();
    return page;
}

// The text is kept so refreshSyncPage can show it whenever the user is signed in; once it is
// called, the section stays visible.
void SettingsDialog::setSyncStateText(const QString &stateText)
{
    m_syncStateText = stateText;
    // Null until the sync page has been built.
    if (m_syncStatusSection)
        m_syncStatusSection->setVisible(true);
    refreshSyncPage();
}

// Signed in, the label shows the last state text and the controls are enabled. Signed out, the
// label reads "Not signed in" and the Sync now button, automatic sync box and banner box are
// disabled. The interval row is handled last, by refreshSyncInterval.
void SettingsDialog::refreshSyncPage()
{
    // Safe at any time of the dialog's life: only the controls built so far are touched.
    const bool signedIn = m_state->isSignedIn();
    if (m_syncStatusLabel)
        m_syncStatusLabel->setText(signedIn ? m_syncStateText : tr("Not signed in"));
    if (m_syncNowButton) {
        m_syncNowButton->setEnabled(signedIn);
        m_syncNowButton->setToolTip(signedIn
                                        ? tr("Push pending changes and pull the latest from the "
                                             "server.")
                                        : tr("Sign in to your Zentrio account to sync."));
    }
    for (QWidget *control :
         {static_cast<QWidget *>(m_autoSyncCheck), static_cast<QWidget *>(m_offlineBannerCheck)}) {
        if (control)
            control->setEnabled(signedIn);
    }
    // Must come after the sign-in check, because the interval's state also depends on being signed
    // in.
    refreshSyncInterval();
}

void SettingsDialog::refreshSyncInterval()
{
    // The interval means something only while automatic sync is on: the label
    // greys with its spin box.
    const bool used = m_state->isSignedIn() && m_autoSyncCheck && m_autoSyncCheck->isChecked();
    // The casts give both elements one pointer type, so the braced list deduces as
    // std::initializer_list<QWidget *>; a QLabel pointer and a QSpinBox pointer alone would not
    // deduce.
    for (QWidget *control : {static_cast<QWidget *>(m_syncIntervalLabel),
                             static_cast<QWidget *>(m_syncIntervalSpin)}) {
        if (control)
            control->setEnabled(used);
    }
}

// --- Account ---------------------------------------------------------------------

QWidget *SettingsDialog::createAccountPage()
{
    auto *page = new QWidget;
    QVBoxLayout *layout = startPage(page, Category::Account);

    layout->addWidget(createSectionHeader(
        tr("Zentrio Account"),
        tr("Your Zentrio account unlocks cloud sync and sharing across devices.")));
    // One line that reads as a sentence: who is signed in, as far as known.
    m_signedInLabel = new QLabel(tr("—"), page);
    m_signedInLabel->setObjectName(QStringLiteral("signedInLabel"));
    m_signedInLabel->setTextFormat(Qt::PlainText);
    m_signedInLabel->setWordWrap(true);
    auto *signedInRow = indentedBox<QVBoxLayout>();
    // Replaces indentedBox's zero top margin with 4, matching indentedForm.
    signedInRow->setContentsMargins(Indent, 4, 0, 0);
    signedInRow->addWidget(m_signedInLabel);
    layout->addLayout(signedInRow);

    addSectionBreak(layout);
    m_manageAccountButton = new QPushButton(tr("Manage Account…"), page);
    m_manageAccountButton->setObjectName(QStringLiteral("manageAccountButton"));
    m_signInButton = new QPushButton(tr("Sign In…"), page);
    m_signInButton->setObjectName(QStringLiteral("signInButton"));
    m_signOutButton = new QPushButton(tr("Sign Out"), page);
    m_signOutButton->setObjectName(QStringLiteral("signOutButton"));
    connect(m_manageAccountButton, &QPushButton::clicked, this, &SettingsDialog::openAccountScreen);
    connect(m_signInButton, &QPushButton::clicked, this, &SettingsDialog::signIn);
    connect(m_signOutButton, &QPushButton::clicked, this, &SettingsDialog::signOut);
    auto *buttons = indentedBox<QHBoxLayout>();
    buttons->addWidget(m_manageAccountButton);
    buttons->addWidget(m_signInButton);
    buttons->addWidget(m_signOutButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    layout->addStretch();
    refreshAccountPage();
    return page;
}

// Returns early until the account page exists. The label check also covers the three buttons,
// since createAccountPage makes them all before its first refresh.
void SettingsDialog::refreshAccountPage()
{
    if (!m_signedInLabel)
        return;
    const bool signedIn = m_state->isSignedIn();
    // Shown immediately; when signed in, the fetch below may replace it with a name.
    m_signedInLabel->setText(signedIn ? tr("Signed in") : tr("Not signed in"));
    m_manageAccountButton->setEnabled(signedIn);
    m_signOutButton->setEnabled(signedIn);
    m_signInButton->setEnabled(!signedIn);

    // Who is signed in comes from the account service; until it answers the line
    // says only that someone is, and when it cannot answer (offline, refused) the
    // line says so in the words of the account window's Profile page.
    ZentAccount::Client *account = m_state->zentAccount();
    if (!signedIn || !account)
        return;
    // The fetch answers later; the QPointer becomes null if the dialog is destroyed first, so the
    // callback returns instead of touching a deleted dialog.
    const QPointer<SettingsDialog> self(this);
    account->auth()->fetchCurrentUser([self](const ZentAccount::User &user) {
        // An answer that arrives after sign-out is also dropped, so it cannot overwrite "Not
        // signed in".
        if (!self || !self->m_state->isSignedIn())
            return;
        // A failed load hands over the record of an earlier one, when there was one.
        self->m_signedInLabel->setText(
            user.id.isEmpty()
                ? tr("Signed in. %1").arg(ZentAccount::AccountScreen::profileLoadFailureText())
                : tr("Signed in as %1").arg(accountName(user)));
    });
}

// Chooses the name shown after "Signed in as". With display name D and email E it gives "D (E)".
// With no display name it gives E alone, even when E is empty. With no email, or an email equal to
// D, it gives D alone.
QString SettingsDialog::accountName(const ZentAccount::User &user)
{
    if (user.displayName.isEmpty())
        return user.email;
    if (user.email.isEmpty() || user.email == user.displayName)
        return user.displayName;
    return tr("%1 (%2)").arg(user.displayName, user.email);
}

void SettingsDialog::openAccountScreen()
{
    ZentAccount::Client *account = m_state->zentAccount();
    // Without an account client, the button does nothing.
    if (!account)
        return;
    // A child of this dialog: it closes when the dialog goes.
    auto *screen = new ZentAccount::AccountScreen(account, this);
    // Deleted when closed, so each screen closed before the dialog frees itself then.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    // Qt::Window makes the child a top-level window of its own rather than a widget drawn inside
    // the dialog.
    screen->setWindowFlag(Qt::Window);
    screen->setWindowTitle(tr("Account — Zentrio Notes"));
    screen->setNavigationStyleSheet(navigationStyleSheet());
    screen->refresh();
    // The same AccountScreenSize is passed to WindowPlacement below, so placement works with the
    // size just set.
    screen->resize(AccountScreenSize);
    // Over the dialog that opened it, and inside the screen.
    WindowPlacement::bringToFront(screen, this, AccountScreenSize);
}

void SettingsDialog::signIn()
{
    BrowserSignIn::start(m_state->zentAccount(), this);
}

void SettingsDialog::signOut()
{
    // Does nothing without an account client. The page is not refreshed here, so the buttons
    // change only when refreshAccountPage runs again.
    if (ZentAccount::Client *account = m_state->zentAccount())
        account->auth()->logout();
}
