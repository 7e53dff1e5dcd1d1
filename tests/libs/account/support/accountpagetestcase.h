// SPDX-License-Identifier: MIT
#pragma once

#include "fakeaccountserver.h"
#include "memorytokenstore.h"

#include <ZentAccount/client.h>

#include <QObject>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <memory>

namespace AccountTest {

/**
 * The base of the tests of the account pages and the share dialog: a fake
 * account server on 127.0.0.1 and a whole Client on an in-memory token store,
 * pointed at it. A test case calls startAccount() from its init() and
 * stopAccount() from its cleanup().
 */
class AccountPageTestCase : public QObject
{
protected:
    bool startAccount();
    void stopAccount();
    /** Signs in with a token that carries these group claims (empty group id: none). */
    void signIn(const QString &groupId = QString(), const QString &role = QString());
    /**
     * The user closes `window`, which deletes itself on close; only then does
     * the server answer the requests it held, and `beforeAnswers` (when
     * given) runs in between. Returns once every held request has been
     * answered and its reply has had time to arrive.
     */
    void closeThenAnswer(QWidget *window, const std::function<void()> &beforeAnswers = {});

    FakeAccountServer *m_server = nullptr;
    std::shared_ptr<MemoryTokenStore::Shared> m_items;
    ZentAccount::Client *m_client = nullptr;
};

/** What the account screen's status line shows. */
QString statusLineText(const QWidget *screen);
/** The texts of the labels below `root` that would show, in the order they were made. */
QStringList visibleLabels(const QWidget *root);
/** The first button below `root` with exactly that text; null when there is none. */
QPushButton *findButton(const QWidget *root, const QString &text);
/** The buttons below `root` with that object name. */
QList<QPushButton *> buttonsNamed(const QWidget *root, const QString &objectName);

} // namespace AccountTest
