// SPDX-License-Identifier: MIT
#include <ZentAccount/accountexception.h>

#include <QTest>

using namespace ZentAccount;

/** The user-facing text of a failed account request. */
class TestAccountException : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userMessage_data();
    void userMessage();
    void fromReply();
};

// Each row gives a server error code, an HTTP status, the server's message and the text
// userMessage should return. The rows show that a known code outranks the status: "forbidden" with
// 401 gives the forbidden text, and "conflict" with 500 gives the conflict text. A missing or
// unknown code falls back to what the status gives.
void TestAccountException::userMessage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    const QString server = QStringLiteral("Server says no");
    QTest::newRow("not_found") << "not_found" << 404 << server
                               << "The requested item was not found.";
    QTest::newRow("invalid_input")
        << "invalid_input" << 422 << server << "Please check your input and try again.";
    QTest::newRow("forbidden beats 401")
        << "forbidden" << 401 << server << "You don't have permission to do that.";
    QTest::newRow("conflict beats 500")
        << "conflict" << 500 << server << "This conflicts with an existing item.";
    QTest::newRow("already_member")
        << "already_member" << 409 << server << "This person is already a member.";
    QTest::newRow("invitation_expired")
        << "invitation_expired" << 410 << server << "This invitation has expired.";
    QTest::newRow("export_pending")
        << "export_pending" << 409 << server << "Your data export is still processing.";
    QTest::newRow("account_deleted")
        << "account_deleted" << 403 << server << "This account has been deleted.";
    // Codes are matched exactly, so upper-case "NOT_FOUND" is not recognised. With status 404 and
    // that code, the expected text is the server message, passed back unchanged.
    QTest::newRow("codes are case-sensitive") << "NOT_FOUND" << 404 << server << server;
    // A 401 with no code still gets the sign-in text, but "forbidden" with 401 (above) does not.
    QTest::newRow("401 without code")
        << QString() << 401 << server << "Please sign in to continue.";
    // Status 422 without a code is not turned into the invalid-input text. The expected result
    // equals the empty server message.
    QTest::newRow("422 with empty message") << QString() << 422 << QString() << QString();
    // Status 0 (no response) and -1 come with no code, and both rows expect the server message
    // returned as is.
    QTest::newRow("no response") << QString() << 0 << server << server;
    QTest::newRow("negative status") << QString() << -1 << server << server;
    // Both 503 and an unrecognised code with 500 give the same generic retry text.
    QTest::newRow("503") << QString() << 503 << server
                         << "Something went wrong. Please try again later.";
    QTest::newRow("unknown code with 500")
        << "teapot" << 500 << server << "Something went wrong. Please try again later.";
}

void TestAccountException::userMessage()
{
    QFETCH(QString, code);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    // The constructor takes the code, then the message, then the HTTP status.
    QCOMPARE(AccountException(code, message, status).userMessage(), expected);
}

void TestAccountException::fromReply()
{
    // When the reply has both "code" and "error", fromReply takes "code". The "message" value
    // becomes both the message member and what().
    const AccountException withCode = AccountException::fromReply(
        409, {{"code", "already_member"}, {"error", "other"}, {"message", "Already in"}});
    QCOMPARE(withCode.code, QStringLiteral("already_member"));
    QCOMPARE(withCode.message, QStringLiteral("Already in"));
    QCOMPARE(withCode.httpStatus, 409);
    QCOMPARE(QString::fromStdString(withCode.what()), QStringLiteral("Already in"));

    // With no "code" key, "error" supplies the code. A "message" that is not a string (here the
    // number 7) leaves the message empty instead of being converted.
    const AccountException withError =
        AccountException::fromReply(404, {{"error", "not_found"}, {"message", 7}});
    QCOMPARE(withError.code, QStringLiteral("not_found"));
    QCOMPARE(withError.message, QString());

    // Throwing the exception and catching it as std::runtime_error shows it derives from that
    // class. The dynamic_cast then recovers the HTTP status from the base reference.
    try {
        throw AccountException(QStringLiteral("forbidden"), QString(), 403);
    } catch (const std::runtime_error &error) {
        QCOMPARE(dynamic_cast<const AccountException &>(error).httpStatus, 403);
    }
}

QTEST_GUILESS_MAIN(TestAccountException)
#include "tst_accountexception.moc"
