// SPDX-License-Identifier: MIT
// Shows an account page or the share dialog filled from the fake account
// server, in the application's theme, so that it can be looked at (and
// captured) without a real account:
//
//   account_preview [--page profile|group|devices|security|privacy|share]
//                   [--role owner|member|none] [--empty] [--offline] [--grab <file.png>]
//
// NOTES_COLOR_SCHEME=light|dark picks the theme. With --grab the window is
// captured once its replies have arrived, and the program quits.
#include "fakeaccountserver.h"
#include "fakesharingbackend.h"
#include "memorytokenstore.h"
#include "sampleaccountdata.h"

#include "resources/embeddedresources.h"
#include "theme/style.h"
#include "theme/thememanager.h"
#include "windows/settings/settingsdialog.h"

#include <ZentAccount/accountscreen.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/sharemembersdialog.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFontDatabase>
#include <QTimer>

using namespace ZentAccount;
using namespace AccountTest;

// Builds a preview window for the account library against the fake account server. The options are
// parsed, the theme and embedded fonts are applied, and the server is started and filled with
// sample data according to --role and --empty. A Client is then signed in by passing the server's
// issued tokens through the OAuth callback. After that, either the share dialog or an
// AccountScreen on the chosen tab is created. The window deletes itself on close, and with --grab
// a timer captures it and quits the event loop.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("Page to show."),
                                        QStringLiteral("page"), QStringLiteral("profile"));
    const QCommandLineOption roleOption(QStringLiteral("role"),
                                        QStringLiteral("owner, member or none."),
                                        QStringLiteral("role"), QStringLiteral("owner"));
    const QCommandLineOption emptyOption(QStringLiteral("empty"),
                                         QStringLiteral("An account with nothing in it."));
    const QCommandLineOption grabOption(QStringLiteral("grab"),
                                        QStringLiteral("Capture the window into this file."),
                                        QStringLiteral("file"));
    const QCommandLineOption offlineOption(
        QStringLiteral("offline"), QStringLiteral("Signed in, but the service cannot be reached."));
    parser.addOptions({pageOption, roleOption, emptyOption, offlineOption, grabOption});
    parser.process(app);

    ThemeManager theme(nullptr);
    theme.applyTheme(ThemeManager::System);
    // The program's look: its fonts, and the navigation of its Preferences window.
    for (const QString &path : EmbeddedResources::fontPaths() + EmbeddedResources::extraFontPaths())
        QFontDatabase::addApplicationFont(path);
    // Called after the fonts above are registered, so the embedded family is already known to the
    // font database when the style selects it.
    Style::Font::useEmbeddedFamily();

    FakeAccountServer server;
    // Without a listening server there is nothing to preview, so the program ends with status 1.
    if (!server.start())
        return 1;
    const QString role = parser.value(roleOption);
    const bool empty = parser.isSet(emptyOption);
    if (!empty) {
        QJsonObject group = sampleGroup();
        if (role == QLatin1String("member")) {
            // The same group seen by Charles: Ada still owns it.
            group.remove(QStringLiteral("pending_invitations"));
        }
        // With role none the server is given no group at all, so the group page shows an account
        // outside any group, while devices and sessions are still filled.
        if (role != QLatin1String("none"))
            server.setGroup(group);
        server.setDevices(sampleDevices());
        server.setSessions(sampleSessions());
    } else {
        // For --empty only the sessions are set, to an empty list; group and devices are left as
        // the server has them.
        server.setSessions({});
    }
    // Claims tie the issued tokens to group g-1 with the given role; for none, or any other text,
    // no claims are set.
    if (role == QLatin1String("owner") || role == QLatin1String("member"))
        server.setClaims(QStringLiteral("g-1"), role);

    ClientConfig config = server.clientConfig();
    // Offline keeps the issued tokens but points both the auth address and the account API address
    // (with its path prefix) at the refusing origin, so requests fail while the client holds valid
    // tokens.
    if (parser.isSet(offlineOption)) {
        const QString refusing = FakeAccountServer::refusingOrigin();
        config.authBaseUrl = refusing;
        config.accountApiUrl = refusing + QLatin1String(FakeAccountServer::AccountApiPrefix);
    }
    Client client(config, std::make_unique<MemoryTokenStore>());
    const FakeAccountServer::Tokens tokens = server.issueTokens();
    // Signing in goes through the same callback a browser redirect would use, with the tokens
    // passed as the access_token and refresh_token query items.
    client.auth()->handleOAuthCallback(
        QUrl(QStringLiteral("http://localhost:1/callback?access_token=%1&refresh_token=%2")
                 .arg(tokens.access, tokens.refresh)));

    const QString page = parser.value(pageOption);
    QWidget *window = nullptr;
    // Declared outside the branch because the dialog is given its address, so it lives until main
    // returns.
    FakeSharingBackend backend;
    if (page == QLatin1String("share")) {
        // Note note-1 gets acc-1 as owner and acc-2 as editor; with --empty it has no members.
        if (!empty) {
            ShareMember owner;
            owner.id = QStringLiteral("share-0");
            owner.accountId = QStringLiteral("acc-1");
            owner.permission = QStringLiteral("owner");
            ShareMember charles;
            charles.id = QStringLiteral("share-1");
            charles.accountId = QStringLiteral("acc-2");
            charles.permission = QStringLiteral("edit");
            backend.shares.insert(QStringLiteral("note-1"), {owner, charles});
        }
        ShareMembersDialog::Strings strings;
        strings.windowTitle = QStringLiteral("Share Note");
        strings.heading = QStringLiteral("Share \"Weekly groceries\"");
        strings.description = QStringLiteral(
            "People you share this note with can read and edit it on their own devices.");
        strings.permission = QStringLiteral("edit");
        window = new ShareMembersDialog(&client, &backend, QStringLiteral("note-1"), strings);
    } else {
        auto *screen = new AccountScreen(&client);
        screen->setNavigationStyleSheet(SettingsDialog::navigationStyleSheet());
        screen->setWindowTitle(QStringLiteral("Account"));
        // A --page value other than share that is not in this table falls back to the Profile tab
        // through the default of value().
        const QHash<QString, AccountScreen::Tab> tabs{
            {QStringLiteral("profile"), AccountScreen::Tab::Profile},
            {QStringLiteral("group"), AccountScreen::Tab::Group},
            {QStringLiteral("devices"), AccountScreen::Tab::Devices},
            {QStringLiteral("security"), AccountScreen::Tab::Security},
            {QStringLiteral("privacy"), AccountScreen::Tab::DataPrivacy}};
        screen->showTab(tabs.value(page, AccountScreen::Tab::Profile));
        screen->refresh();
        screen->resize(720, 560);
        window = screen;
    }
    // Nothing else owns the heap-allocated window, so Qt deletes it when it is closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();

    if (parser.isSet(grabOption)) {
        const QString file = parser.value(grabOption);
        // The window is given 1500 ms for the fake server's replies to arrive. Because the window
        // is the timer's context, closing it first cancels the capture, and the program is not
        // quit by this path.
        QTimer::singleShot(1500, window, [window, file] {
            window->grab().save(file);
            QApplication::quit();
        });
    }
    return app.exec();
}
