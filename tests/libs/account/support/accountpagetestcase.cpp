// SPDX-License-Identifier: MIT
#include "accountpagetestcase.h"

#include "outcomes.h"

#include <ZentAccount/authclient.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QUrl>

namespace AccountTest {

// Returns false, with no client made, when the server cannot listen. The server comes first
// because clientConfig() needs its port. m_items is shared with the store the client takes over,
// so a test can still read the stored tokens.
bool AccountPageTestCase::startAccount()
{
    m_server = new FakeAccountServer;
    if (!m_server->start())
        return false;
    m_items = std::make_shared<MemoryTokenStore::Shared>();
    m_client = new ZentAccount::Client(m_server->clientConfig(),
                                       std::make_unique<MemoryTokenStore>(m_items));
    return true;
}

// Deletes the client before the server it talks to. The pointers are reset, so a second call, or a
// call after a failed startAccount(), deletes null and does nothing.
void AccountPageTestCase::stopAccount()
{
    delete m_client;
    delete m_server;
    m_client = nullptr;
    m_server = nullptr;
}

// The token pair reaches the client through a callback address, as a browser redirect would bring
// it. The recorded requests are then cleared, so the test counts only what happens after sign-in.
void AccountPageTestCase::signIn(const QString &groupId, const QString &role)
{
    m_server->setClaims(groupId, role);
    const FakeAccountServer::Tokens tokens = m_server->issueTokens();
    m_client->auth()->handleOAuthCallback(
        QUrl(QStringLiteral("http://localhost:1/callback?access_token=%1&refresh_token=%2")
                 .arg(tokens.access, tokens.refresh)));
    m_server->clearRequests();
}

void AccountPageTestCase::closeThenAnswer(QWidget *window,
                                          const std::function<void()> &beforeAnswers)
{
    // The guard becomes null once the window is deleted, so QTRY_VERIFY waits out the deferred
    // delete that WA_DeleteOnClose schedules.
    QPointer<QWidget> guard(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->close();
    QTRY_VERIFY(guard.isNull());
    if (beforeAnswers)
        beforeAnswers();
    // The held answers are built only now, so any server state that `beforeAnswers` changed shows
    // in them.
    m_server->releaseHeld();
    QTRY_COMPARE(m_server->heldRequests(), 0);
    QTRY_COMPARE(openRequests(m_client), 0);
}

QString statusLineText(const QWidget *screen)
{
    // The screen must contain a QLabel named "statusLine", because the result of findChild is used
    // without a check.
    return screen->findChild<QLabel *>(QStringLiteral("statusLine"))->text();
}

QStringList visibleLabels(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // isVisibleTo(root) judges visibility relative to root, so this works even when root
        // itself was never shown. Labels with empty text are skipped.
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

QPushButton *findButton(const QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QList<QPushButton *> buttonsNamed(const QWidget *root, const QString &objectName)
{
    return root->findChildren<QPushButton *>(objectName);
}

} // namespace AccountTest
