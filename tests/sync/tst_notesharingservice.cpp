// SPDX-License-Identifier: MIT
// The sharing service behind the share dialog: its paths, its requests and how it reads
// the replies, against the fake service.

#include "tests/sync/support/fakesyncservice.h"
#include "tests/sync/support/syncclient.h"

#include "storage/uuidgenerator.h"
#include "sync/notesharingservice.h"

#include <ZentAccount/apiclient.h>

#include <QJsonArray>
#include <QNetworkReply>
#include <QTest>

using SyncFake::FakeSyncService;
using SyncFake::SyncRequest;
using SyncTest::SyncClient;
using Kind = NoteSharingService::Kind;

namespace {

// Fixed ids in UUID form, so the expected paths can be written out in full.
const QString Item = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString Share = QStringLiteral("66666666-7777-4888-9999-aaaaaaaaaaaa");

// Records how often a callback ran and what it last received, so tests can check it ran exactly
// once and what it got.
struct Listed
{
    int calls = 0;
    QList<ZentAccount::ShareMember> members;
};

struct Shared
{
    int calls = 0;
    bool ok = false;
    QString message;
};

struct Removed
{
    int calls = 0;
    bool ok = false;
};

} // namespace

// Every test talks to a running fake service through the HTTP client of one SyncClient for the
// account "ada".
class TestNoteSharingService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void paths_data();
    void paths();
    void listReadsEveryField();
    void listFailureIsAnEmptyList();
    void shareTimesBeyondAnyTimeAreLeftEmpty();
    void requestedPermission_data();
    void requestedPermission();
    void shareFailureMessages_data();
    void shareFailureMessages();
    void removeShare();
    void idsThatCannotNameAnItemSendNothing();
    void anyShareIdIsSentAsOneSegment_data();
    void anyShareIdIsSentAsOneSegment();
    void sharesWithTheFakeService();

private:
    // Replaces the current sharing service with a new one of `kind` over the client's ApiClient
    // and destroys the previous one.
    NoteSharingService *service(Kind kind);

    std::unique_ptr<FakeSyncService> m_service;
    std::unique_ptr<SyncClient> m_client;
    std::unique_ptr<NoteSharingService> m_sharing;
};

void TestNoteSharingService::init()
{
    m_service = std::make_unique<FakeSyncService>();
    QVERIFY(m_service->start());
    m_client = std::make_unique<SyncClient>(*m_service, QStringLiteral("ada"));
    QVERIFY(m_client->isReady());
}

void TestNoteSharingService::cleanup()
{
    // Torn down in reverse order of dependency: the sharing service uses the client's API, and the
    // client points at the service.
    m_sharing.reset();
    m_client.reset();
    m_service.reset();
}

NoteSharingService *TestNoteSharingService::service(Kind kind)
{
    m_sharing = std::make_unique<NoteSharingService>(m_client->api(), kind);
    return m_sharing.get();
}

void TestNoteSharingService::paths_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("remove");

    // Notes list and create at the same path. Notebooks list at ".../shares" and create at
    // ".../share", and removal adds the share id after the list path.
    QTest::newRow("note") << Kind::Note << "/shares/notes/" + Item << "/shares/notes/" + Item
                          << "/shares/notes/" + Item + "/" + Share;
    QTest::newRow("notebook: created at the singular path")
        << Kind::Notebook << "/notebooks/" + Item + "/shares"
        << "/notebooks/" + Item + "/share"
        << "/notebooks/" + Item + "/shares/" + Share;
}

void TestNoteSharingService::paths()
{
    QFETCH(Kind, kind);
    QFETCH(QString, list);
    QFETCH(QString, create);
    QFETCH(QString, remove);
    NoteSharingService *sharing = service(kind);
    QCOMPARE(sharing->listPath(Item), list);
    QCOMPARE(sharing->createPath(Item), create);
    QCOMPARE(sharing->removePath(Item, Share), remove);

    // Each operation goes to its path with its method.
    sharing->listMembers(Item, {});
    sharing->shareWith(Item, QStringLiteral("bob"), QStringLiteral("edit"), {});
    sharing->removeShare(Item, Share, {});
    // QTRY polls until all three requests have reached the service.
    QTRY_COMPARE(m_service->requests().size(), 3);
    // Several calls may be under way at once; they arrive in any order.
    QCOMPARE(m_service->requestsTo("GET", "").first().route, list);
    QCOMPARE(m_service->requestsTo("POST", "").first().route, create);
    QCOMPARE(m_service->requestsTo("DELETE", "").first().route, remove);
}

void TestNoteSharingService::listReadsEveryField()
{
    const QJsonArray shares{
        QJsonObject{
            {"id", "owner-entry"}, {"shared_with_account_id", "ada"}, {"permission", "owner"}},
        QJsonObject{{"id", Share},
                    {"shared_with_account_id", "bob"},
                    {"shared_with_email", "bob@example.com"},
                    {"shared_with_display_name", "Bob"},
                    {"permission", "edit"},
                    {"created_at", qint64(1700000000000)}},
        QJsonObject{{"id", "s3"}, {"permission", "admin"}, {"created_at", 0}},
        QJsonObject{{"id", "s4"}, {"permission", "view"}, {"created_at", "1700000000000"}}};
    // The next GET gets this body instead of the service's own. The entries are an owner, a full
    // record, an unknown right with a zero time, and a time sent as a string.
    m_service->answerNext("GET", "", 200, QJsonObject{{"shares", shares}});
    Listed listed;
    service(Kind::Note)->listMembers(Item, [&listed](QList<ZentAccount::ShareMember> members) {
        ++listed.calls;
        listed.members = members;
    });
    QTRY_COMPARE(listed.calls, 1);
    QCOMPARE(listed.members.size(), 4);
    QVERIFY(listed.members.at(0).isOwner());
    const ZentAccount::ShareMember bob = listed.members.at(1);
    QCOMPARE(bob.id, Share);
    QCOMPARE(bob.accountId, QStringLiteral("bob"));
    QCOMPARE(bob.email, QStringLiteral("bob@example.com"));
    QCOMPARE(bob.displayName, QStringLiteral("Bob"));
    QCOMPARE(bob.permission, QStringLiteral("edit"));
    // Milliseconds since the epoch become local time in ISO text.
    QCOMPARE(bob.createdAt,
             QDateTime::fromMSecsSinceEpoch(1700000000000).toLocalTime().toString(Qt::ISODate));
    // A right the program does not know grants no more than viewing.
    QCOMPARE(listed.members.at(2).permission, QStringLiteral("view"));
    // A zero time is left empty, while a time given as a digit string is still read.
    QVERIFY(listed.members.at(2).createdAt.isEmpty());
    QVERIFY(!listed.members.at(3).createdAt.isEmpty());
}

void TestNoteSharingService::listFailureIsAnEmptyList()
{
    // On a 500 the listed body is ignored and the callback gets an empty list, once.
    m_service->answerNext("GET", "", 500,
                          QJsonObject{{"shares", QJsonArray{QJsonObject{{"id", "x"}}}}});
    Listed listed;
    service(Kind::Notebook)->listMembers(Item, [&listed](QList<ZentAccount::ShareMember> members) {
        ++listed.calls;
        listed.members = members;
    });
    QTRY_COMPARE(listed.calls, 1);
    QVERIFY(listed.members.isEmpty());
}

void TestNoteSharingService::shareTimesBeyondAnyTimeAreLeftEmpty()
{
    // Each value is too large or too small to be a time in milliseconds: doubles, a number past
    // the 64-bit range, and a digit string. The member keeps its id and only the time is left
    // empty.
    for (const QJsonValue &time :
         {QJsonValue(1.7e79), QJsonValue(-1.7e79), QJsonValue(9.3e18),
          QJsonValue("99999999999999999999"), QJsonValue(253402300800000.0)}) {
        const ZentAccount::ShareMember member =
            NoteSharingService::memberFromJson(QJsonObject{{"id", "42"}, {"created_at", time}});
        QVERIFY2(member.createdAt.isEmpty(), qPrintable(member.createdAt));
        QCOMPARE(member.id, QStringLiteral("42"));
    }
}

void TestNoteSharingService::requestedPermission_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("sent");
    // Only the exact lower-case "edit" and "view" pass through; anything else, including a case
    // difference or an empty string, is sent as "view".
    QTest::newRow("edit") << "edit"
                          << "edit";
    QTest::newRow("view") << "view"
                          << "view";
    QTest::newRow("View: unknown, the lesser right") << "View"
                                                     << "view";
    QTest::newRow("empty: the lesser right") << ""
                                             << "view";
    QTest::newRow("admin: the lesser right") << "admin"
                                             << "view";
}

void TestNoteSharingService::requestedPermission()
{
    QFETCH(QString, requested);
    QFETCH(QString, sent);
    QCOMPARE(NoteSharingService::requestedPermission(requested), sent);
    // A canned 201 makes the share succeed whether or not "bob" exists in the fake.
    m_service->answerNext("POST", "", 201, QJsonObject{{"id", Share}});
    Shared shared;
    service(Kind::Note)
        ->shareWith(Item, QStringLiteral("bob"), requested, [&shared](bool ok, QString message) {
            ++shared.calls;
            shared.ok = ok;
            shared.message = message;
        });
    QTRY_COMPARE(shared.calls, 1);
    QVERIFY(shared.ok);
    QVERIFY(shared.message.isEmpty());
    // The body sent holds exactly these two keys, with the mapped permission.
    QCOMPARE(m_service->requests().last().json(),
             QJsonObject({{"account_id", "bob"}, {"permission", sent}}));
}

void TestNoteSharingService::shareFailureMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("message");
    // The service's "error" text is passed on when present and non-empty; otherwise the message
    // falls back to the HTTP status.
    QTest::newRow("the service's error")
        << 403 << QJsonObject{{"error", "Only the owner can share"}} << "Only the owner can share";
    QTest::newRow("no error text") << 500 << QJsonObject() << "Share failed (HTTP 500)";
    QTest::newRow("empty error text")
        << 400 << QJsonObject{{"error", ""}} << "Share failed (HTTP 400)";
}

void TestNoteSharingService::shareFailureMessages()
{
    QFETCH(int, status);
    QFETCH(QJsonObject, body);
    QFETCH(QString, message);
    m_service->answerNext("POST", "", status, body);
    Shared shared;
    service(Kind::Notebook)
        ->shareWith(Item, QStringLiteral("bob"), QStringLiteral("edit"),
                    [&shared](bool ok, QString text) {
                        ++shared.calls;
                        shared.ok = ok;
                        shared.message = text;
                    });
    QTRY_COMPARE(shared.calls, 1);
    QVERIFY(!shared.ok);
    QCOMPARE(shared.message, message);
}

void TestNoteSharingService::removeShare()
{
    Removed removed;
    auto done = [&removed](bool ok) {
        ++removed.calls;
        removed.ok = ok;
    };
    // 204 reports success. The 404 below reports failure, and its error text is not passed on,
    // since the callback takes only a bool.
    m_service->answerNext("DELETE", "", 204);
    service(Kind::Note)->removeShare(Item, Share, done);
    QTRY_COMPARE(removed.calls, 1);
    QVERIFY(removed.ok);
    m_service->answerNext("DELETE", "", 404, QJsonObject{{"error", "No such share"}});
    // Reuses the same sharing service for the second call.
    m_sharing->removeShare(Item, Share, done);
    QTRY_COMPARE(removed.calls, 2);
    QVERIFY(!removed.ok);
}

void TestNoteSharingService::idsThatCannotNameAnItemSendNothing()
{
    NoteSharingService *sharing = service(Kind::Note);
    Listed listed;
    Shared shared;
    Removed removed;
    // ignoreMessage registers each expected warning before the call that emits it; the share call
    // with an empty id reports through its message instead.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("shares not listed"));
    sharing->listMembers(QStringLiteral(".."),
                         [&listed](QList<ZentAccount::ShareMember>) { ++listed.calls; });
    sharing->shareWith(QString(), QStringLiteral("bob"), QStringLiteral("edit"),
                       [&shared](bool ok, QString message) {
                           ++shared.calls;
                           shared.ok = ok;
                           shared.message = message;
                       });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("share not removed"));
    sharing->removeShare(Item, QStringLiteral("."), [&removed](bool ok) {
        ++removed.calls;
        removed.ok = ok;
    });
    // Answered at once, exactly once, and nothing went out.
    QCOMPARE(listed.calls, 1);
    QCOMPARE(shared.calls, 1);
    QVERIFY(!shared.ok);
    QVERIFY(!shared.message.isEmpty());
    QCOMPARE(removed.calls, 1);
    QVERIFY(!removed.ok);
    // No reply object exists under the API client, and the service recorded nothing.
    QVERIFY(m_client->api()->findChildren<QNetworkReply *>().isEmpty());
    QCOMPARE(m_service->requests().size(), 0);
}

void TestNoteSharingService::anyShareIdIsSentAsOneSegment_data()
{
    // Each share id and the escaped form it must take as the last path segment. "." and ".." are
    // refused elsewhere, but "..." is an ordinary segment.
    QTest::addColumn<QString>("shareId");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("a number") << "42" << QByteArray("42");
    QTest::newRow("a slash") << "a/b" << QByteArray("a%2Fb");
    QTest::newRow("a way up") << "../../notebooks/x" << QByteArray("..%2F..%2Fnotebooks%2Fx");
    QTest::newRow("query and fragment") << "a?b#c" << QByteArray("a%3Fb%23c");
    QTest::newRow("a percent and a space") << "50% off" << QByteArray("50%25%20off");
    QTest::newRow("three dots") << "..." << QByteArray("...");
}

void TestNoteSharingService::anyShareIdIsSentAsOneSegment()
{
    QFETCH(QString, shareId);
    QFETCH(QByteArray, encoded);
    for (Kind kind : {Kind::Note, Kind::Notebook}) {
        // Cleared per kind, so the single DELETE found below belongs to this kind.
        m_service->clearRequests();
        Removed removed;
        m_service->answerNext("DELETE", "", 204);
        service(kind)->removeShare(Item, shareId, [&removed](bool ok) {
            ++removed.calls;
            removed.ok = ok;
        });
        QTRY_COMPARE(removed.calls, 1);
        QVERIFY(removed.ok);
        const QList<SyncRequest> requests = m_service->requestsTo("DELETE", "");
        QCOMPARE(requests.size(), 1);
        const QString list = service(kind)->listPath(Item);
        // The removal path is the list path plus one segment. "/shares/notes/<Item>" has three
        // slashes, so the request has 4 segments: shares, notes, Item and the share id.
        QCOMPARE(requests.first().segments.size(), list.count('/') + 1);
        QCOMPARE(requests.first().segments.last(), shareId);
        // The raw path shows the id was escaped on the wire, not only decoded correctly by the
        // service.
        QVERIFY2(requests.first().rawPath.endsWith('/' + encoded), requests.first().rawPath);
    }
}

void TestNoteSharingService::sharesWithTheFakeService()
{
    // Bob must exist in the fake for a real share with no canned answers.
    m_service->addAccount("bob", "bob@example.com", "Bob");
    const Note note = m_client->createNote("to share");
    // The note must exist on the service before it can be shared, so it is synced first.
    QVERIFY(m_client->sync());
    NoteSharingService *sharing = service(Kind::Note);

    Shared shared;
    sharing->shareWith(note.id, QStringLiteral("bob"), QStringLiteral("view"),
                       [&shared](bool ok, QString m) {
                           ++shared.calls;
                           shared.ok = ok;
                           shared.message = m;
                       });
    QTRY_COMPARE(shared.calls, 1);
    QVERIFY2(shared.ok, qPrintable(shared.message));

    Listed listed;
    sharing->listMembers(note.id, [&listed](QList<ZentAccount::ShareMember> members) {
        ++listed.calls;
        listed.members = members;
    });
    QTRY_COMPARE(listed.calls, 1);
    QCOMPARE(listed.members.size(), 2);
    QVERIFY(listed.members.at(0).isOwner());
    QCOMPARE(listed.members.at(1).displayName, QStringLiteral("Bob"));
    QCOMPARE(listed.members.at(1).permission, QStringLiteral("view"));

    Removed removed;
    sharing->removeShare(note.id, listed.members.at(1).id, [&removed](bool ok) {
        ++removed.calls;
        removed.ok = ok;
    });
    QTRY_COMPARE(removed.calls, 1);
    QVERIFY(removed.ok);
    // Removal leaves no share of ada's in the service's store.
    QVERIFY(m_service->shares("ada").isEmpty());
}

// A test main without a GUI, plus the moc output for the Q_OBJECT class in this file.
QTEST_GUILESS_MAIN(TestNoteSharingService)
#include "tst_notesharingservice.moc"
