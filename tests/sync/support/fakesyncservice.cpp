// SPDX-License-Identifier: MIT
#include "tests/sync/support/fakesyncservice.h"

#include "tests/libs/account/support/testtokens.h"

#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace SyncFake {

namespace {

// Splits a route into its segments, skipping empty ones, so "/sync/push", "sync/push/" and
// "sync//push" all give {"sync", "push"}. An empty route gives an empty list, which a rule or a
// record query treats as matching any route.
QStringList segmentsOf(const QString &route)
{
    return route.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Rules and records compare methods as these byte strings. Every method not listed here becomes
// "OTHER", so such requests can only be matched by a rule whose method is empty or "OTHER".
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
}

// Wall time in milliseconds since the epoch; stamp() and the constructor build the logical clock
// on it.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// A body that is not a JSON object, or is empty, gives an empty object rather than an error.
QJsonObject SyncRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeSyncService::Reply FakeSyncService::Reply::json(int status, const QJsonObject &object)
{
    // Compact JSON keeps bodies short, and trickled answers go out one byte per tick.
    return Reply{status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json"};
}

FakeSyncService::Reply FakeSyncService::Reply::error(int status, const QString &message)
{
    return json(status, QJsonObject{{QStringLiteral("error"), message}});
}

// The body is empty but the content type still says JSON; answerNext uses this when the test gives
// no body.
FakeSyncService::Reply FakeSyncService::Reply::empty(int status)
{
    return Reply{status, QByteArray(), "application/json"};
}

// The clock starts at the current wall time, so the first stamp is at least now.
FakeSyncService::FakeSyncService(QObject *parent) : QAbstractHttpServer(parent), m_clock(nowMs()) {}

FakeSyncService::~FakeSyncService() = default;

bool FakeSyncService::start()
{
    // Port 0 lets the system choose a free port. listen returns 0 on failure, and start reports
    // that as false.
    m_port = listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QUrl FakeSyncService::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(BasePath)));
}

// --- accounts and data --------------------------------------------------------------------

void FakeSyncService::addAccount(const QString &accountId, const QString &email,
                                 const QString &displayName)
{
    // Adding an id that is already known replaces its email and display name with the new ones or
    // their defaults.
    Account account;
    account.id = accountId;
    account.email = email.isEmpty() ? accountId + QStringLiteral("@example.com") : email;
    account.displayName = displayName.isEmpty() ? accountId : displayName;
    m_accounts.insert(accountId, account);
}

QString FakeSyncService::issueToken(const QString &accountId)
{
    // Resolving a token for an unknown account creates that account with the default email and
    // name.
    if (!m_accounts.contains(accountId))
        addAccount(accountId);
    // "jti" keeps the tokens of two devices of one account apart.
    const QString token = AccountTest::makeJwt(
        QJsonObject{{QStringLiteral("sub"), accountId},
                    {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 3600},
                    {QStringLiteral("jti"), QStringLiteral("token-%1").arg(++m_tokenCount)}});
    // The same token string could not come out twice, since the jti counter only grows.
    acceptToken(token, accountId);
    return token;
}

void FakeSyncService::acceptToken(const QString &token, const QString &accountId)
{
    // A token already known is re-pointed at the new account.
    m_tokens.insert(token, accountId);
}

template<typename Record>
Record FakeSyncService::putInto(Store<Record> &store, const QString &accountId, Record record)
{
    // Every put gets a fresh stamp from the clock, even when it overwrites a record with the same
    // id.
    record.changedAt = stamp();
    // operator[] creates the account's map on first use; a record with the same id is replaced.
    store[accountId].insert(record.id, record);
    return record;
}

template<typename Record>
std::optional<Record> FakeSyncService::findIn(const Store<Record> &store, const QString &accountId,
                                              const QString &id)
{
    // Uses constFind on both levels, so looking up an unknown account or id never adds empty
    // entries.
    const auto account = store.constFind(accountId);
    if (account == store.constEnd())
        return std::nullopt;
    const auto found = account->constFind(id);
    if (found == account->constEnd())
        return std::nullopt;
    return *found;
}

// Keeps stamps strictly increasing even within one millisecond. With the clock at 1000 and now at
// 1000, the stamp is 1001. If now is 1500, the stamp is 1500.
qint64 FakeSyncService::stamp()
{
    m_clock = std::max(nowMs(), m_clock + 1);
    return m_clock;
}

StoredNote FakeSyncService::putNote(const QString &accountId, StoredNote note)
{
    return putInto(m_notes, accountId, std::move(note));
}

std::optional<StoredNote> FakeSyncService::note(const QString &accountId, const QString &id) const
{
    return findIn(m_notes, accountId, id);
}

QList<StoredNote> FakeSyncService::notes(const QString &accountId) const
{
    // value() gives an empty map for an unknown account. QMap yields the records sorted by id, not
    // by change time.
    return m_notes.value(accountId).values();
}

StoredNotebook FakeSyncService::putNotebook(const QString &accountId, StoredNotebook notebook)
{
    return putInto(m_notebooks, accountId, std::move(notebook));
}

std::optional<StoredNotebook> FakeSyncService::notebook(const QString &accountId,
                                                        const QString &id) const
{
    return findIn(m_notebooks, accountId, id);
}

QList<StoredNotebook> FakeSyncService::notebooks(const QString &accountId) const
{
    return m_notebooks.value(accountId).values();
}

StoredAttachment FakeSyncService::putAttachment(const QString &accountId,
                                                StoredAttachment attachment)
{
    return putInto(m_attachments, accountId, std::move(attachment));
}

std::optional<StoredAttachment> FakeSyncService::attachment(const QString &accountId,
                                                            const QString &id) const
{
    return findIn(m_attachments, accountId, id);
}

QList<StoredAttachment> FakeSyncService::attachments(const QString &accountId) const
{
    return m_attachments.value(accountId).values();
}

QList<StoredShare> FakeSyncService::shares(const QString &ownerId) const
{
    // Only the owner is compared, so shares that others granted to this account are not returned.
    QList<StoredShare> owned;
    for (const StoredShare &share : m_shares) {
        if (share.ownerId == ownerId)
            owned.append(share);
    }
    return owned;
}

// --- faults and record --------------------------------------------------------------------

FakeSyncService::Rule FakeSyncService::ruleFor(Rule::Action action, const QByteArray &method,
                                               const QString &route, int times)
{
    Rule rule;
    rule.action = action;
    rule.method = method;
    // The route is stored already split, so matches() compares it segment by segment with each
    // request.
    rule.pattern = segmentsOf(route);
    rule.times = times;
    return rule;
}

void FakeSyncService::answerNext(const QByteArray &method, const QString &route, int status,
                                 const QJsonObject &body, int times)
{
    Rule rule = ruleFor(Rule::Action::Answer, method, route, times);
    // An empty body object gives an answer with no body at all, not "{}".
    rule.reply = body.isEmpty() ? Reply::empty(status) : Reply::json(status, body);
    m_rules.append(rule);
}

void FakeSyncService::dropNext(const QByteArray &method, const QString &route, int times)
{
    m_rules.append(ruleFor(Rule::Action::Drop, method, route, times));
}

void FakeSyncService::loseAnswerNext(const QByteArray &method, const QString &route, int times)
{
    m_rules.append(ruleFor(Rule::Action::LoseAnswer, method, route, times));
}

void FakeSyncService::delayNext(const QByteArray &method, const QString &route, int delayMs,
                                int times)
{
    Rule rule = ruleFor(Rule::Action::Delay, method, route, times);
    rule.delayMs = delayMs;
    m_rules.append(rule);
}

void FakeSyncService::trickleNext(const QByteArray &method, const QString &route, int stepMs,
                                  int times)
{
    Rule rule = ruleFor(Rule::Action::Trickle, method, route, times);
    rule.delayMs = stepMs;
    m_rules.append(rule);
}

void FakeSyncService::omitResultFor(const QString &noteId, int times)
{
    // Setting a count for the same note again replaces the earlier count instead of adding to it.
    m_omitResults.insert(noteId, times);
}

void FakeSyncService::forceConflictFor(const QString &noteId, int times)
{
    m_forcedConflicts.insert(noteId, times);
}

void FakeSyncService::clearFaults()
{
    // Only the faults are cleared. The stored data, the request record and the in-flight counts
    // stay.
    m_rules.clear();
    m_omitResults.clear();
    m_forcedConflicts.clear();
}

bool FakeSyncService::matches(const QByteArray &method, const QStringList &pattern,
                              const SyncRequest &request)
{
    // An empty method matches any method; otherwise it must be equal byte for byte.
    if (!method.isEmpty() && method != request.method)
        return false;
    if (pattern.isEmpty())
        return true;
    const QStringList &segments = request.segments;
    if (segments.size() != pattern.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) != QLatin1String("*") && pattern.at(i) != segments.at(i))
            return false;
    }
    return true;
}

QList<SyncRequest> FakeSyncService::requestsTo(const QByteArray &method, const QString &route) const
{
    const QStringList pattern = segmentsOf(route);
    QList<SyncRequest> found;
    for (const SyncRequest &request : m_requests) {
        if (matches(method, pattern, request))
            found.append(request);
    }
    return found;
}

int FakeSyncService::count(const QByteArray &method, const QString &route) const
{
    return int(requestsTo(method, route).size());
}

int FakeSyncService::pendingAnswers() const
{
    int pending = 0;
    // Sums the counts of every token, including the empty token of requests sent without
    // authorization.
    for (const int count : m_inFlight)
        pending += count;
    return pending;
}

std::optional<FakeSyncService::Rule> FakeSyncService::takeRule(const SyncRequest &request)
{
    // Tries the rules in the order they were added; only the first match is used and spent.
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        Rule &rule = m_rules[i];
        if (!matches(rule.method, rule.pattern, request))
            continue;
        // A copy is returned because the rule may be removed from the list on the next line.
        const Rule taken = rule;
        // Only a positive count is spent; when it reaches zero the rule is removed. A count of -1,
        // or 0, never runs out.
        if (rule.times > 0 && --rule.times == 0)
            m_rules.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

// --- the server ---------------------------------------------------------------------------

bool FakeSyncService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    SyncRequest record;
    record.method = methodName(request.method());
    record.rawPath = request.url().path(QUrl::FullyEncoded).toUtf8();
    record.path = request.url().path(QUrl::FullyDecoded);
    record.query = request.query();
    for (const auto &header : request.headers())
        record.headers.insert(header.first.toLower(), header.second);
    record.body = request.body();
    const QByteArray authorization = record.header("authorization");
    // The prefix "Bearer " is 7 bytes long; any other scheme leaves the token empty, and route()
    // then answers 401.
    if (authorization.startsWith("Bearer "))
        record.token = QString::fromUtf8(authorization.mid(7));
    record.accountId = m_tokens.value(record.token);
    // The resolver is only asked about tokens the service was not told of. An empty answer leaves
    // the request unauthorized.
    if (record.accountId.isEmpty() && !record.token.isEmpty() && m_tokenResolver) {
        record.accountId = m_tokenResolver(record.token);
        if (!record.accountId.isEmpty() && !m_accounts.contains(record.accountId))
            addAccount(record.accountId);
    }
    // Split before decoding, so that an encoded "/" stays inside its segment.
    const QList<QByteArray> encoded = record.rawPath.split('/');
    const QStringList base = segmentsOf(QLatin1String(BasePath));
    QStringList segments;
    for (const QByteArray &segment : encoded) {
        if (!segment.isEmpty())
            segments.append(QUrl::fromPercentEncoding(segment));
    }
    // A path outside the base keeps an empty route and no segments, so route() answers it with 401
    // or 404.
    if (segments.mid(0, base.size()) == base) {
        record.segments = segments.mid(base.size());
        record.route = QLatin1Char('/') + record.segments.join(QLatin1Char('/'));
    }

    // Counted before any rule is applied, so dropped and delayed requests are in flight until
    // finished() runs.
    const int inFlight = ++m_inFlight[record.token];
    record.inFlight = inFlight;
    m_maxInFlight = std::max(m_maxInFlight, inFlight);
    m_requests.append(record);
    // Emitted before takeRule and route(), so a handler still sees the stored data as it was
    // before this request.
    emit requestReceived(record);

    // Shared so that deferred lambdas keep the responder alive until they run, even after this
    // function returns.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    const std::optional<Rule> rule = takeRule(record);
    if (rule && rule->action == Rule::Action::Drop) {
        QPointer<QTcpSocket> guard(socket);
        // Deferred so the socket is aborted after handleRequest returns. route() has not run, so
        // nothing is stored. The reported status 0 marks that no answer was sent.
        QTimer::singleShot(0, this, [this, guard, record, responder] {
            if (guard)
                guard->abort();
            finished(record, 0);
        });
        return true;
    }
    // The reply is built before the LoseAnswer check, so route() applies the change even though
    // the answer is then thrown away.
    const Reply reply = rule && rule->action == Rule::Action::Answer ? rule->reply : route(record);
    if (rule && rule->action == Rule::Action::LoseAnswer) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(0, this, [this, guard, record, responder] {
            if (guard)
                guard->abort();
            finished(record, 0);
        });
        return true;
    }
    // This answer bypasses the responder. The reason phrase is always "OK", whatever the status.
    if (rule && rule->action == Rule::Action::Trickle) {
        // Written by hand, one byte at a time: the status line, the headers, the body.
        auto left = std::make_shared<QByteArray>(
            "HTTP/1.1 " + QByteArray::number(reply.status) + " OK\r\nContent-Type: " +
            reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
            "\r\n\r\n" + reply.body);
        QPointer<QTcpSocket> guard(socket);
        auto *timer = new QTimer(this);
        // Each tick writes one byte. The timer stops once the bytes run out or the socket is gone
        // or closed. It then reports 200 if the socket still exists and 0 otherwise.
        connect(timer, &QTimer::timeout, this, [this, timer, guard, left, record, responder] {
            if (guard && guard->isOpen() && !left->isEmpty()) {
                guard->write(left->left(1));
                left->remove(0, 1);
                if (!left->isEmpty())
                    return;
            }
            timer->deleteLater();
            finished(record, guard ? 200 : 0);
        });
        timer->start(rule->delayMs);
        return true;
    }
    if (rule && rule->action == Rule::Action::Delay) {
        QPointer<QTcpSocket> guard(socket);
        // route() has already run; only the write waits. The guard turns into a null pointer if
        // the socket was deleted meanwhile, and answer() checks for that.
        QTimer::singleShot(rule->delayMs, this, [this, guard, responder, record, reply] {
            answer(responder, guard, record, reply);
        });
        return true;
    }
    answer(responder, socket, record, reply);
    return true;
}

void FakeSyncService::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    // Answers 404 with no body through the responder.
    responder.write(QHttpServerResponder::StatusCode::NotFound);
}

void FakeSyncService::answer(const std::shared_ptr<QHttpServerResponder> &responder,
                             QTcpSocket *socket, const SyncRequest &request, const Reply &reply)
{
    // The client may have gone while the answer waited.
    if (socket && socket->isOpen()) {
        int status = reply.status;
        // A status that the responder's enum does not name, such as 299, goes out on the wire as
        // 500. finished() still reports the status of the reply.
        if (!QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status))
            status = 500;
        responder->writeStatusLine(QHttpServerResponder::StatusCode(status));
        responder->writeHeader("Content-Type", reply.contentType);
        responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder->writeBody(reply.body);
    }
    // Runs even when the client has gone, so the in-flight count always falls.
    finished(request, reply.status);
}

void FakeSyncService::finished(const SyncRequest &request, int status)
{
    int &inFlight = m_inFlight[request.token];
    // Clamped at zero, so an extra finish for the same token cannot push the count below zero.
    inFlight = std::max(0, inFlight - 1);
    emit requestAnswered(request, status);
}

FakeSyncService::Reply FakeSyncService::route(const SyncRequest &request)
{
    // Checked first, so an unauthorized request gets 401 even for a route that does not exist.
    if (request.accountId.isEmpty())
        return Reply::error(401, QStringLiteral("Unauthorized"));
    const QString account = request.accountId;
    const QStringList &s = request.segments;
    const QByteArray &m = request.method;
    // Matches the route segments exactly in number, with "*" standing for any one segment. A
    // successful match therefore makes the s.at() indexes below valid.
    const auto is = [&](std::initializer_list<const char *> pattern) {
        if (qsizetype(pattern.size()) != s.size())
            return false;
        qsizetype i = 0;
        for (const char *part : pattern) {
            if (qstrcmp(part, "*") != 0 && s.at(i) != QLatin1String(part))
                return false;
            ++i;
        }
        return true;
    };

    if (m == "POST" && is({"sync", "push"}))
        return push(account, request);
    if (m == "GET" && is({"sync", "pull"}))
        return pull(account, request);
    if (m == "GET" && is({"notebooks"}))
        return listNotebooks(account);
    if (m == "POST" && is({"notebooks"}))
        return createNotebook(account, request);
    if (m == "PUT" && is({"notebooks", "*"}))
        return putNotebookRequest(account, s.at(1), request);
    if (m == "DELETE" && is({"notebooks", "*"}))
        return deleteNotebook(account, s.at(1));
    if (m == "GET" && is({"notebooks", "*", "shares"}))
        return listShares(account, QStringLiteral("notebook"), s.at(1));
    if (m == "POST" && is({"notebooks", "*", "share"}))
        return createShare(account, QStringLiteral("notebook"), s.at(1), request);
    if (m == "DELETE" && is({"notebooks", "*", "shares", "*"}))
        return removeShare(account, QStringLiteral("notebook"), s.at(1), s.at(3));
    if (m == "POST" && is({"attachments"}))
        return uploadAttachment(account, request);
    if (m == "GET" && is({"attachments"}))
        return listAttachments(account, request);
    if (m == "GET" && is({"attachments", "*"}))
        return downloadAttachment(account, s.at(1));
    if (m == "GET" && is({"shares", "notes", "*"}))
        return listShares(account, QStringLiteral("note"), s.at(2));
    if (m == "POST" && is({"shares", "notes", "*"}))
        return createShare(account, QStringLiteral("note"), s.at(2), request);
    if (m == "DELETE" && is({"shares", "notes", "*", "*"}))
        return removeShare(account, QStringLiteral("note"), s.at(2), s.at(3));
    // Any method and route pair not listed above, including a known route with another method,
    // answers 404.
    return Reply::error(404, QStringLiteral("No such endpoint"));
}

} // namespace SyncFake
