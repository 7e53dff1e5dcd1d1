// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/actioncallback.h>
#include <ZentAccount/zentaccount_export.h>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
QT_END_NAMESPACE

namespace ZentAccount {

class Client;
struct Device;
struct Group;
struct GroupInvitation;
struct GroupMember;
struct Session;

/**
 * The account window: a navigation list on the left, five pages on the right
 * (Profile, Group, Devices, Security with the active sessions, and Data &
 * Privacy) and below them a status line on which every action reports its
 * outcome for a few seconds.
 *
 * The screen talks to the account services only through the Client it is
 * given, which must outlive it. Nothing is requested until refresh(); each
 * page is rebuilt when its own reply arrives. Replies that arrive after the
 * screen is gone are dropped, so a host may delete it at any time.
 *
 * A host shows it as a window of its own:
 * @code
 * auto *screen = new ZentAccount::AccountScreen(client, parentWidget);
 * screen->setAttribute(Qt::WA_DeleteOnClose);
 * screen->setWindowFlag(Qt::Window);
 * screen->refresh();
 * screen->resize(720, 560);
 * screen->show();
 * @endcode
 *
 * The frame lives in accountscreen.cpp, the pages in profilepages.cpp,
 * grouppage.cpp and devicepages.cpp.
 */
class ZENTACCOUNT_EXPORT AccountScreen : public QWidget
{
    Q_OBJECT

public:
    /** The pages, numbered by their row in the navigation list. */
    enum class Tab { Profile = 0, Group = 1, Devices = 2, Security = 3, DataPrivacy = 4 };
    Q_ENUM(Tab)

    AccountScreen(Client *client, QWidget *parent = nullptr);
    ~AccountScreen() override;

    /** Reloads the Profile, Group, Devices and Security pages; returns at once. */
    void refresh();
    void showTab(AccountScreen::Tab tab);

    /**
     * Gives the navigation list the host's own look: a style sheet for the
     * QListWidget and its items, used in place of the colours the screen takes
     * from the palette. An empty sheet brings those back. A host that changes
     * its theme while the screen is open hands the new sheet over again.
     */
    void setNavigationStyleSheet(const QString &styleSheet);

    void refreshProfile();
    void refreshGroup();
    void refreshDevices();
    void refreshSessions();

    /** How long ago `time` was, as the pages show it ("Active now", "5m ago", …). */
    QString smartTimeAgo(const QDateTime &time) const;
    /** As smartTimeAgo, counted to `nowUtc` instead of the current time. */
    static QString timeAgo(const QDateTime &time, const QDateTime &nowUtc);
    /**
     * What the Profile page says while the signed-in user's record could not be
     * loaded; a host that names the user elsewhere says the same.
     */
    static QString profileLoadFailureText();

Q_SIGNALS:
    /** The account has been scheduled for deletion and the user has been told. */
    void logoutRequested();

private:
    /** A page whose content block is rebuilt by every reply of its request. */
    struct ListPage
    {
        QVBoxLayout *layout = nullptr;
        QWidget *content = nullptr;
        int spacing = 8;
    };

    // Frame and building blocks (accountscreen.cpp).
    void styleNavigation();
    /** A page with its title; `layout` receives the page's layout, for its contents. */
    QWidget *createPage(const QString &title, const QString &objectName, QVBoxLayout *&layout);
    QWidget *createListPage(const QString &title, const QString &objectName, ListPage &page);
    /** Replaces the page's content block by an empty one and returns its layout. */
    QVBoxLayout *replaceContent(ListPage &page);
    QWidget *sectionHeader(const QString &title, const QString &subtitle = QString()) const;
    QFrame *separator() const;
    /**
     * What a page shows when its data could not be loaded: that the service
     * was not reached, what is missing (`missing`), and "Try Again", which
     * runs `reload`.
     */
    QWidget *loadFailure(const QString &missing, void (AccountScreen::*reload)());
    void showError(const QString &text);
    void showSuccess(const QString &text);
    void showStatus(const QString &text, const QString &styleSheet, int milliseconds);
    /**
     * Disables `button` (when given) and returns the completion of its action:
     * `success`, or `failure` with the server's reason, on the status line
     * (the button usable again after a failure), then `reload` of the page, so
     * that it shows what the server now holds. Nothing once the screen is gone.
     */
    ActionCallback actionOutcome(QPushButton *button, const QString &success,
                                 const QString &failure, void (AccountScreen::*reload)());
    /// Asks Yes or No; true for Yes while the screen and its client are still
    /// there (the question runs an event loop of its own).
    bool confirm(const QString &title, const QString &text);

    // Profile and Data & Privacy (profilepages.cpp).
    QWidget *createProfileTab();
    QWidget *createPrivacyTab();
    void editDisplayName();
    void changePassword(QPushButton *button);
    void deleteAccount();

    // Group (grouppage.cpp).
    QWidget *createGroupTab();
    void showGroup(bool loaded, const Group &group);
    QWidget *memberRow(const GroupMember &member, bool viewerIsOwner);
    QWidget *invitationRow(const GroupInvitation &invitation);
    void joinGroup();
    void inviteByEmail();
    void generateInviteCode();
    void revokeInvitation(const QString &invitationId, QPushButton *button);
    void removeMember(const QString &accountId, const QString &name, QPushButton *button);
    void leaveGroup(QPushButton *button);

    // Devices and Security (devicepages.cpp).
    QWidget *createDevicesTab();
    QWidget *createSecurityTab();
    void showDevices(bool loaded, const QList<Device> &devices);
    void showSessions(bool loaded, const QList<Session> &sessions);
    void removeDevice(const QString &deviceId, const QString &deviceName, QPushButton *button);
    void revokeSession(const QString &sessionId, QPushButton *button);

    QPointer<Client> m_client;
    QListWidget *m_navigation = nullptr;
    QString m_navigationStyleSheet;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_statusLine = nullptr;

    QWidget *m_profileLines = nullptr; ///< the name and e-mail lines
    QLabel *m_nameLine = nullptr;
    QLabel *m_emailLine = nullptr;
    QPushButton *m_editNameButton = nullptr;
    /// Shown in place of the lines while the user's record could not be loaded.
    QWidget *m_profileFailure = nullptr;

    ListPage m_groupPage;
    ListPage m_devicesPage;
    ListPage m_securityPage;
};

} // namespace ZentAccount
