// SPDX-License-Identifier: MIT
// The fake notes sync service itself: accounts, clock, version rules, tombstones,
// attachments, shares, the request record and the fault hooks. Other tests trust it.

#include "tests/sync/support/fakesyncservice.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <algorithm>

using namespace SyncFake;

namespace {

// What one request came back with: the HTTP status, the raw body and the network error. The status
// stays 0 when no HTTP reply arrived at all, as when a connection is dropped.
struct Answer
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Parses the body as a JSON object. A body that is empty or not an object gives an empty
    // object, so a missing key reads as an empty value instead of failing here.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// A fresh UUID without braces, so each test and each data row works on ids no earlier push, upload
// or share has used.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One entry of a push's "changes" array for a note. The times are fixed small numbers, and a
// notebook id is added only when one is given. Trashing adds "deleted_at" and turns the action
// into "delete". For example, change(id, 3, "same", nb) gives action "update", version 3, and data
// holding the body and "notebook_id" nb.
QJsonObject change(const QString &id, int version, const QString &body,
                   const QString &notebookId = QString(), bool trashed = false)
{
    QJsonObject data{{"body", body}, {"created_at", 1}, {"updated_at", 2}, {"modified_at", 3}};
    if (!notebookId.isEmpty())
        data.insert("notebook_id", notebookId);
    if (trashed)
        data.insert("deleted_at", 4);
    return QJsonObject{{"entity_type", "note"},
                       {"entity_id", id},
                       {"action", trashed ? "delete" : "update"},
                       {"version", version},
                       {"data", data}};
}

} // namespace

// Each slot talks to a running service over real HTTP through a QNetworkAccessManager of its own.
// init() and cleanup() run around every test function and every data row, so no state carries over
// between them.
class TestFakeSyncService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusesUnknownTokens_data();
    void refusesUnknownTokens();
    void accountsAreApart();
    void pushVersionRules_data();
    void pushVersionRules();
    void pullSinceIsExclusiveAndStampsRise();
    void pullRefusesANonNumberSince();
    void notebookTombstones();
    void attachmentsKeepTheirBytes();
    void attachmentRefusals();
    void sharesCheckTheOwner();
    void recordsEveryRequest();
    void faultHooks();
    void delayedAnswerToAGoneClient();

private:
    // Sends one request with any method. `route` is relative to the service's base URL and may
    // carry a query after '?'. An empty token sends no Authorization header at all.
    Answer send(const QByteArray &method, const QString &route, const QByteArray &body = {},
                const QString &token = QString(),
                const QByteArray &contentType = "application/json");
    Answer sendJson(const QByteArray &method, const QString &route, const QJsonObject &body,
                    const QString &token)
    {
        return send(method, route, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
    }
    // Posts a multipart form shaped like an attachment upload (note id, attachment id, file part)
    // with ada's or bob's token.
    Answer upload(const QString &token, const QString &noteId, const QString &id,
                  const QByteArray &bytes, const QString &fileName = QStringLiteral("a.bin"));
    // Blocks until `reply` finishes or ten seconds pass, then copies out what it holds and
    // schedules its deletion.
    Answer wait(QNetworkReply *reply);

    // Reset before the service in cleanup(); both are rebuilt in init() for every test.
    std::unique_ptr<FakeSyncService> m_service;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // Tokens issued in init() for the two accounts; each test uses them as the two users.
    QString m_ada;
    QString m_bob;
};

void TestFakeSyncService::init()
{
    // A service that fails to start stops init() here, so the test fails instead of running
    // against nothing.
    m_service = std::make_unique<FakeSyncService>();
    QVERIFY(m_service->start());
    m_network = std::make_unique<QNetworkAccessManager>();
    m_service->addAccount("ada", "ada@example.com", "Ada");
    m_service->addAccount("bob", "bob@example.com", "Bob");
    // Tokens are issued only after their accounts exist, since issueToken names the account.
    m_ada = m_service->issueToken("ada");
    m_bob = m_service->issueToken("bob");
}

void TestFakeSyncService::cleanup()
{
    // The network manager goes first, the reverse of creation, so its connections close before the
    // service they point at.
    m_network.reset();
    m_service.reset();
}

Answer TestFakeSyncService::wait(QNetworkReply *reply)
{
    QEventLoop loop;
    // Connected before the isFinished() check below: a reply can finish while this function runs,
    // and a reply that already finished would never emit finished() again.
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer caps the wait, so a request that never gets an answer ends the test's wait with
    // whatever the reply holds instead of hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    // An absent status attribute converts to 0, which faultHooks reads as "no HTTP answer".
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.error = reply->error();
    // deleteLater rather than delete, since the reply may still be delivering signals; the Answer
    // keeps copies of everything read.
    reply->deleteLater();
    return answer;
}

Answer TestFakeSyncService::send(const QByteArray &method, const QString &route,
                                 const QByteArray &body, const QString &token,
                                 const QByteArray &contentType)
{
    // Splits the route at the first '?'. "/sync/pull?since=5" gives path base + "/sync/pull" and
    // query "since=5". Without '?', indexOf is -1, left(-1) returns the whole route, and no query
    // is set. TolerantMode keeps an escape such as "%2F" as written, which recordsEveryRequest
    // checks in the raw path.
    QUrl url = m_service->baseUrl();
    const qsizetype question = route.indexOf(QLatin1Char('?'));
    url.setPath(url.path() + route.left(question), QUrl::TolerantMode);
    if (question >= 0)
        url.setQuery(route.mid(question + 1));
    QNetworkRequest request(url);
    // Set on every request, even a bodyless GET; attachmentRefusals passes "text/plain" to send a
    // body that is not a form.
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // sendCustomRequest lets PUT, DELETE and any other verb go through this one function.
    return wait(m_network->sendCustomRequest(request, method, body));
}

Answer TestFakeSyncService::upload(const QString &token, const QString &noteId, const QString &id,
                                   const QByteArray &bytes, const QString &fileName)
{
    // The form lives on the heap and is parented to the reply after post(), because the reply
    // reads from it while sending and must not outlive it; it is deleted with the reply.
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart note;
    note.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"note_id\"");
    note.setBody(noteId.toUtf8());
    QHttpPart idPart;
    idPart.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"id\"");
    idPart.setBody(id.toUtf8());
    QHttpPart file;
    // Every upload claims "image/png", which attachmentsKeepTheirBytes expects back as the stored
    // type.
    file.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
    // The filename goes between quotes as given, with nothing escaped here. A caller that wants
    // quotes in the name passes them already backslash-escaped.
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   "form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\"");
    file.setBody(bytes);
    form->append(note);
    form->append(idPart);
    form->append(file);
    QUrl url = m_service->baseUrl();
    url.setPath(url.path() + QStringLiteral("/attachments"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = m_network->post(request, form);
    form->setParent(reply);
    return wait(reply);
}

// Two kinds of token the service never accepts: none at all, and one it did not issue.
void TestFakeSyncService::refusesUnknownTokens_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("no token") << QString();
    QTest::newRow("a token it never issued") << QStringLiteral("forged");
}

void TestFakeSyncService::refusesUnknownTokens()
{
    QFETCH(QString, token);
    // Both a sync route and a notebook route refuse the row's token with 401.
    QCOMPARE(send("GET", "/sync/pull", {}, token).status, 401);
    QCOMPARE(send("GET", "/notebooks", {}, token).status, 401);
    // After revocation, even a token the service itself issued is refused; m_ada is not used again
    // in this function.
    m_service->revokeToken(m_ada);
    QCOMPARE(send("GET", "/notebooks", {}, m_ada).status, 401);

    // Tokens made elsewhere (by the fake account server) name their account through a
    // resolver; it still refuses what the resolver does not know.
    m_service->setTokenResolver([](const QString &candidate) {
        return candidate == QLatin1String("from-elsewhere") ? QStringLiteral("carol") : QString();
    });
    // With a resolver set, the row's token is still refused: the resolver maps it to an empty
    // account, and that counts as unknown.
    QCOMPARE(send("GET", "/notebooks", {}, token).status, 401);
    QCOMPARE(send("GET", "/notebooks", {}, "from-elsewhere").status, 200);
    // The request record names the account the resolver returned, not one of the service's own
    // tokens.
    QCOMPARE(m_service->requests().last().accountId, QStringLiteral("carol"));
}

void TestFakeSyncService::accountsAreApart()
{
    const QString id = newId();
    const Answer pushed =
        sendJson("POST", "/sync/push", {{"changes", QJsonArray{change(id, 1, "ada's")}}}, m_ada);
    QCOMPARE(pushed.status, 200);
    // Bob's pull is empty although ada just pushed: each account sees only its own notes.
    QCOMPARE(send("GET", "/sync/pull", {}, m_bob).json().value("changes").toArray().size(), 0);
    QCOMPARE(send("GET", "/sync/pull", {}, m_ada).json().value("changes").toArray().size(), 1);
    // A second device of the same account has a token of its own and sees the same notes.
    const QString second = m_service->issueToken("ada");
    QVERIFY(second != m_ada);
    QCOMPARE(send("GET", "/sync/pull", {}, second).json().value("changes").toArray().size(), 1);
}

// Columns: the version pushed, the pushed body, whether the push names a notebook ("moved"),
// whether it trashes the note, the expected result status, the version then stored, whether the
// change stamp rose, and the numbering mode.
void TestFakeSyncService::pushVersionRules_data()
{
    QTest::addColumn<int>("pushedVersion");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("trashed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<bool>("numbersItself");

    // Stored: version 3, body "same", no notebook, not in the trash.
    for (bool itself : {false, true}) {
        const QString numbering =
            itself ? QStringLiteral("numbered S+1: ") : QStringLiteral("pushed kept: ");
        // newRow returns a reference, so the lambda hands back its address and each row is filled
        // with `*row(...) << ...`.
        const auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(numbering + QLatin1String(name)));
        };
        *row("newer version applies")
            << 4 << "other" << false << false << "ok" << 4 << true << itself;
        *row("a version far ahead applies")
            << 9 << "other" << false << false << "ok" << (itself ? 4 : 9) << true << itself;
        *row("same version, same data: ok, unchanged")
            << 3 << "same" << false << false << "ok" << 3 << false << itself;
        *row("same version, same body, moved: conflict")
            << 3 << "same" << true << false << "conflict" << 3 << false << itself;
        *row("same version, same body, trashed: conflict")
            << 3 << "same" << false << true << "conflict" << 3 << false << itself;
        *row("same version, other body: conflict")
            << 3 << "other" << false << false << "conflict" << 3 << false << itself;
        *row("older version: conflict")
            << 2 << "same" << false << false << "conflict" << 3 << false << itself;
    }
}

void TestFakeSyncService::pushVersionRules()
{
    QFETCH(int, pushedVersion);
    QFETCH(QString, body);
    QFETCH(bool, moved);
    QFETCH(bool, trashed);
    QFETCH(QString, status);
    QFETCH(int, version);
    QFETCH(bool, stamped);
    QFETCH(bool, numbersItself);
    // NextStored numbers an applied change as stored version + 1; Pushed keeps the pushed version.
    m_service->setNumbering(numbersItself ? FakeSyncService::Numbering::NextStored
                                          : FakeSyncService::Numbering::Pushed);

    const QString id = newId();
    StoredNote stored;
    stored.id = id;
    stored.body = "same";
    stored.version = 3;
    // putNote returns the stored note with its change stamp, taken here as the point the push must
    // pass to count as stamped.
    const qint64 before = m_service->putNote("ada", stored).changedAt;

    // A fresh notebook id makes the pushed data differ from the stored note (which has no
    // notebook) in its notebook alone.
    const QString notebook = moved ? newId() : QString();
    const Answer answer = sendJson(
        "POST", "/sync/push",
        {{"changes", QJsonArray{change(id, pushedVersion, body, notebook, trashed)}}}, m_ada);
    // A conflict still answers 200 overall; the verdict is per entry, in "results".
    QCOMPARE(answer.status, 200);
    const QJsonObject result = answer.json().value("results").toArray().first().toObject();
    QCOMPARE(result.value("entity_id").toString(), id);
    QCOMPARE(result.value("status").toString(), status);
    QCOMPARE(result.value("version").toInt(), version);
    const StoredNote after = *m_service->note("ada", id);
    QCOMPARE(after.version, version);
    // Only an applied change moves the stamp. "Same version, same data" answers ok yet leaves the
    // stamp as it was.
    QCOMPARE(after.changedAt > before, stamped);
    // The stored body changes only on "ok". In the unchanged "ok" row, the pushed body is "same"
    // anyway.
    QCOMPARE(after.body, status == "ok" ? body : QStringLiteral("same"));

    // Unknown notes are created at max(V, 1), or at 1 when the service numbers itself.
    for (int pushed : {0, 5}) {
        const QString fresh = newId();
        const QJsonObject created =
            sendJson("POST", "/sync/push", {{"changes", QJsonArray{change(fresh, pushed, "new")}}},
                     m_ada)
                .json()
                .value("results")
                .toArray()
                .first()
                .toObject();
        QCOMPARE(created.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(created.value("version").toInt(), numbersItself ? 1 : std::max(pushed, 1));
        QCOMPARE(m_service->note("ada", fresh)->version, numbersItself ? 1 : std::max(pushed, 1));
    }
}

void TestFakeSyncService::pullSinceIsExclusiveAndStampsRise()
{
    StoredNote a;
    a.id = newId();
    const StoredNote first = m_service->putNote("ada", a);
    StoredNote b;
    b.id = newId();
    const StoredNote second = m_service->putNote("ada", b);
    // Each putNote advances the service clock, so the stamps rise strictly.
    QVERIFY(second.changedAt > first.changedAt);

    const QJsonObject all = send("GET", "/sync/pull", {}, m_ada).json();
    QCOMPARE(all.value("changes").toArray().size(), 2);
    // The pull's "timestamp" is the service clock, the value a client passes as the next "since".
    QCOMPARE(all.value("timestamp").toInteger(), m_service->clock());

    // "since" equal to the first note's stamp leaves that note out: since is exclusive, so only b
    // comes back.
    const QJsonObject after =
        send("GET", QStringLiteral("/sync/pull?since=%1").arg(first.changedAt), {}, m_ada).json();
    const QJsonArray changes = after.value("changes").toArray();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().toObject().value("id").toString(), b.id);
    // A live note's record carries "deleted_at" as null.
    QVERIFY(changes.first().toObject().value("deleted_at").isNull());

    // Pulling from the returned timestamp yields nothing, since no change came after it.
    const QJsonObject none =
        send("GET", QStringLiteral("/sync/pull?since=%1").arg(all.value("timestamp").toInteger()),
             {}, m_ada)
            .json();
    QCOMPARE(none.value("changes").toArray().size(), 0);
}

void TestFakeSyncService::pullRefusesANonNumberSince()
{
    // A "since" that is not a whole number is refused with 400 on both lists, including a number
    // followed by trailing junk.
    QCOMPARE(send("GET", "/sync/pull?since=yesterday", {}, m_ada).status, 400);
    QCOMPARE(send("GET", "/attachments?since=1e3x", {}, m_ada).status, 400);
}

void TestFakeSyncService::notebookTombstones()
{
    const QString id = newId();
    // Updating a notebook that was never created is a 404, not an implicit create.
    QCOMPARE(sendJson("PUT", "/notebooks/" + id, {{"name", "A"}, {"version", 1}}, m_ada).status,
             404);
    const Answer created = sendJson("POST", "/notebooks", {{"id", id}, {"name", "A"}}, m_ada);
    QCOMPARE(created.status, 201);
    QCOMPARE(created.json().value("version").toInt(), 1);
    // Creating an id that already exists is a 409; the first create starts at version 1.
    QCOMPARE(sendJson("POST", "/notebooks", {{"id", id}, {"name", "A"}}, m_ada).status, 409);

    // A rename names the version it builds on (1) and gets the next one (2).
    const Answer renamed =
        sendJson("PUT", "/notebooks/" + id, {{"name", "B"}, {"version", 1}}, m_ada);
    QCOMPARE(renamed.status, 200);
    QCOMPARE(renamed.json().value("version").toInt(), 2);
    QCOMPARE(send("GET", "/notebooks", {}, m_ada).json().value("notebooks").toArray().size(), 1);

    // The first delete answers 204. Deleting again, or updating, finds nothing (404), and the list
    // hides the notebook. The stored record stays, flagged deleted: a tombstone.
    QCOMPARE(send("DELETE", "/notebooks/" + id, {}, m_ada).status, 204);
    QCOMPARE(send("DELETE", "/notebooks/" + id, {}, m_ada).status, 404);
    QCOMPARE(sendJson("PUT", "/notebooks/" + id, {{"name", "C"}, {"version", 3}}, m_ada).status,
             404);
    QCOMPARE(send("GET", "/notebooks", {}, m_ada).json().value("notebooks").toArray().size(), 0);
    QVERIFY(m_service->notebook("ada", id)->deleted);
    // Created again over its tombstone, with a newer version.
    const Answer revived = sendJson("POST", "/notebooks", {{"id", id}, {"name", "D"}}, m_ada);
    QCOMPARE(revived.status, 201);
    // The new version is above 2, the last live one, so devices that knew the old notebook take
    // the revived one as newer.
    QVERIFY(revived.json().value("version").toInt() > 2);
}

void TestFakeSyncService::attachmentsKeepTheirBytes()
{
    const QString note = newId();
    const QString id = newId();
    QByteArray bytes;
    // 70000 bytes cycling through values 0 to 250, so zero bytes, CR and LF all appear, and the
    // file is larger than a small buffer.
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i % 251));
    // Bytes that look like a part boundary line must not end the part.
    bytes.append("\r\n--not-the-boundary\r\n");
    // The name in the form is `pic \"1\".png` with escaped quotes; the service must store it
    // unescaped.
    const Answer uploaded = upload(m_ada, note, id, bytes, QStringLiteral("pic \\\"1\\\".png"));
    QCOMPARE(uploaded.status, 201);
    const StoredAttachment stored = *m_service->attachment("ada", id);
    QCOMPARE(stored.bytes, bytes);
    QCOMPARE(stored.noteId, note);
    QCOMPARE(stored.mimeType, QStringLiteral("image/png"));
    QCOMPARE(stored.filename, QStringLiteral("pic \"1\".png"));

    // The list gives metadata only; "size_bytes" must equal the uploaded length.
    const QJsonObject list = send("GET", "/attachments", {}, m_ada).json();
    const QJsonObject record = list.value("attachments").toArray().first().toObject();
    QCOMPARE(record.value("id").toString(), id);
    QCOMPARE(record.value("size_bytes").toInteger(), bytes.size());
    // Listing from the returned timestamp gives nothing, as with notes.
    QCOMPARE(send("GET",
                  QStringLiteral("/attachments?since=%1").arg(list.value("timestamp").toInteger()),
                  {}, m_ada)
                 .json()
                 .value("attachments")
                 .toArray()
                 .size(),
             0);
    const Answer downloaded = send("GET", "/attachments/" + id, {}, m_ada);
    QCOMPARE(downloaded.status, 200);
    QCOMPARE(downloaded.body, bytes);
    // An unknown id and another account's attachment both answer 404; bob is not told the id
    // exists.
    QCOMPARE(send("GET", "/attachments/" + newId(), {}, m_ada).status, 404);
    QCOMPARE(send("GET", "/attachments/" + id, {}, m_bob).status, 404);
}

void TestFakeSyncService::attachmentRefusals()
{
    const QString note = newId();
    const QString id = newId();
    // The second upload of the same id to the same note answers 200 instead of 201.
    QCOMPARE(upload(m_ada, note, id, "x").status, 201);
    QCOMPARE(upload(m_ada, note, id, "x").status, 200); // the same again: already there
    // The same attachment id under another note is a 409.
    QCOMPARE(upload(m_ada, newId(), id, "x").status, 409);
    m_service->setAttachmentSizeLimit(4);
    // With a limit of 4 bytes, a 5-byte file is refused with 413.
    QCOMPARE(upload(m_ada, note, newId(), "12345").status, 413);
    // A body that is not a multipart form is a 400.
    QCOMPARE(send("POST", "/attachments", "not a form", m_ada, "text/plain").status, 400);
}

void TestFakeSyncService::sharesCheckTheOwner()
{
    const QString note = newId();
    StoredNote stored;
    stored.id = note;
    m_service->putNote("ada", stored);

    // Bob cannot see ada's note before it is shared, so the service answers 404 rather than 403.
    const Answer byStranger = sendJson("POST", "/shares/notes/" + note,
                                       {{"account_id", "ada"}, {"permission", "edit"}}, m_bob);
    QCOMPARE(byStranger.status, 404);
    const Answer shared = sendJson("POST", "/shares/notes/" + note,
                                   {{"account_id", "bob"}, {"permission", "view"}}, m_ada);
    QCOMPARE(shared.status, 201);
    QCOMPARE(shared.json().value("shared_with_email").toString(),
             QStringLiteral("bob@example.com"));
    // Sharing sets the note's isShared flag in the store.
    QVERIFY(m_service->note("ada", note)->isShared);

    // The member sees the shares, but only the owner may share.
    const Answer byMember = sendJson("POST", "/shares/notes/" + note,
                                     {{"account_id", "ada"}, {"permission", "edit"}}, m_bob);
    QCOMPARE(byMember.status, 403);
    QCOMPARE(byMember.json().value("error").toString(), QStringLiteral("Only the owner can share"));
    const QJsonArray listed =
        send("GET", "/shares/notes/" + note, {}, m_bob).json().value("shares").toArray();
    // The owner's entry comes first with permission "owner", then the share just made.
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.at(0).toObject().value("permission").toString(), QStringLiteral("owner"));
    QCOMPARE(listed.at(1).toObject().value("permission").toString(), QStringLiteral("view"));

    // "admin" is not a permission the service accepts, so the request is a 400.
    QCOMPARE(sendJson("POST", "/shares/notes/" + note,
                      {{"account_id", "bob"}, {"permission", "admin"}}, m_ada)
                 .status,
             400);
    const QString shareId = shared.json().value("id").toString();
    // Only the owner may remove a share. Bob's attempt is a 403, and the owner's removal clears
    // isShared.
    QCOMPARE(send("DELETE", "/shares/notes/" + note + "/" + shareId, {}, m_bob).status, 403);
    QCOMPARE(send("DELETE", "/shares/notes/" + note + "/" + shareId, {}, m_ada).status, 204);
    QVERIFY(!m_service->note("ada", note)->isShared);

    // Notebooks: listed at ".../shares", created at ".../share".
    const QString notebook = newId();
    QCOMPARE(sendJson("POST", "/notebooks", {{"id", notebook}, {"name", "N"}}, m_ada).status, 201);
    QCOMPARE(sendJson("POST", "/notebooks/" + notebook + "/share",
                      {{"account_id", "bob"}, {"permission", "edit"}}, m_ada)
                 .status,
             201);
    QCOMPARE(send("GET", "/notebooks/" + notebook + "/shares", {}, m_ada)
                 .json()
                 .value("shares")
                 .toArray()
                 .size(),
             2);
}

void TestFakeSyncService::recordsEveryRequest()
{
    // The signal fires once for each request received.
    QSignalSpy received(m_service.get(), &FakeSyncService::requestReceived);
    const QString id = newId();
    // The PUT names a notebook that does not exist; it is recorded all the same, whatever the
    // answer.
    send("PUT", "/notebooks/" + id, R"({"name":"x"})", m_ada);
    send("GET", "/sync/pull?since=5", {}, m_ada);
    QCOMPARE(received.count(), 2);
    const QList<SyncRequest> requests = m_service->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).method, QByteArray("PUT"));
    QCOMPARE(requests.at(0).route, "/notebooks/" + id);
    // "route" is the path below the base URL, and "path" is the full path with the service's
    // prefix.
    QCOMPARE(requests.at(0).path, "/notes/v1/notebooks/" + id);
    QCOMPARE(requests.at(0).json().value("name").toString(), QStringLiteral("x"));
    QCOMPARE(requests.at(0).accountId, QStringLiteral("ada"));
    QCOMPARE(requests.at(0).token, m_ada);
    // One request was under way when this one arrived: itself.
    QCOMPARE(requests.at(0).inFlight, 1);
    QCOMPARE(requests.at(1).query.queryItemValue("since"), QStringLiteral("5"));
    QCOMPARE(m_service->count("GET", "/sync/pull"), 1);
    // An empty method matches any method, and "*" stands for the id segment, so only the PUT
    // counts.
    QCOMPARE(m_service->count("", "/notebooks/*"), 1);
    // An encoded slash stays inside its segment.
    send("GET", "/attachments/a%2Fb", {}, m_ada);
    // The record splits the path into decoded segments, so "a%2Fb" stays one segment holding
    // "a/b", while rawPath keeps the escape.
    QCOMPARE(m_service->requests().last().segments, QStringList({"attachments", "a/b"}));
    QCOMPARE(m_service->requests().last().rawPath, QByteArray("/notes/v1/attachments/a%2Fb"));
}

void TestFakeSyncService::faultHooks()
{
    // A canned answer serves only the next matching request; the one after gets the normal answer.
    m_service->answerNext("GET", "/sync/pull", 503);
    QCOMPARE(send("GET", "/sync/pull", {}, m_ada).status, 503);
    QCOMPARE(send("GET", "/sync/pull", {}, m_ada).status, 200);

    // Enough drops to cover the retries the network layer makes by itself. clearFaults removes any
    // left unused, so they do not reach later requests.
    m_service->dropNext("GET", "/notebooks", 3);
    const Answer dropped = send("GET", "/notebooks", {}, m_ada);
    QCOMPARE(dropped.status, 0);
    QVERIFY(dropped.error != QNetworkReply::NoError);
    m_service->clearFaults();

    m_service->delayNext("GET", "/notebooks", 150);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(send("GET", "/notebooks", {}, m_ada).status, 200);
    // The check allows 10 ms under the delay for timer granularity.
    QVERIFY(timer.elapsed() >= 140);

    const QString omitted = newId();
    const QString conflicted = newId();
    // The omitted change is stored but gets no result entry; the forced one gets "conflict" and is
    // not stored. So one result comes back for two changes.
    m_service->omitResultFor(omitted);
    m_service->forceConflictFor(conflicted);
    const QJsonArray results =
        sendJson("POST", "/sync/push",
                 {{"changes", QJsonArray{change(omitted, 1, "a"), change(conflicted, 1, "b")}}},
                 m_ada)
            .json()
            .value("results")
            .toArray();
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().toObject().value("status").toString(), QStringLiteral("conflict"));
    QVERIFY(m_service->note("ada", omitted)); // applied, only its result is missing
    QVERIFY(!m_service->note("ada", conflicted));

    // A lost answer: applied, and the connection closed without a word.
    const QString unanswered = newId();
    m_service->loseAnswerNext("POST", "/sync/push", 3); // the network retries on its own
    const Answer lost = sendJson("POST", "/sync/push",
                                 {{"changes", QJsonArray{change(unanswered, 1, "c")}}}, m_ada);
    QCOMPARE(lost.status, 0);
    QVERIFY(m_service->note("ada", unanswered));
}

void TestFakeSyncService::delayedAnswerToAGoneClient()
{
    m_service->delayNext("GET", "/notebooks", 100);
    QUrl url = m_service->baseUrl();
    url.setPath(url.path() + QStringLiteral("/notebooks"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + m_ada.toUtf8());
    // The reply is not kept; it belongs to m_network and goes with it.
    m_network->get(request);
    // QTRY waits until the service has recorded the request, so its delayed answer is pending.
    QTRY_COMPARE(m_service->count("GET", "/notebooks"), 1);
    QCOMPARE(m_service->pendingAnswers(), 1);
    m_network.reset(); // the client goes, its connection with it
    // Once the connection closes, the service drops the answer it was holding instead of keeping
    // it.
    QTRY_COMPARE(m_service->pendingAnswers(), 0);
    m_network = std::make_unique<QNetworkAccessManager>();
    // A new manager is then served normally, so the service is not stuck on the dropped answer.
    QCOMPARE(send("GET", "/notebooks", {}, m_ada).status, 200);
}

// A test main without a GUI. The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_GUILESS_MAIN(TestFakeSyncService)
#include "tst_fakesyncservice.moc"
