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

QStringList segmentsOf(const QString &route)
{
    return route.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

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

std::optional<qint64> numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return qint64(value.toDouble());
    return std::nullopt;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// --- multipart/form-data, which Qt's HTTP server does not take apart ----------------------

struct FormPart
{
    QByteArray name;
    std::optional<QString> fileName;
    QByteArray contentType;
    QByteArray body;
};

// A parameter of a header value: name=token or name="quoted \"string\"".
std::optional<QByteArray> headerParameter(const QByteArray &value, const QByteArray &name)
{
    const QByteArray lower = value.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf(name + '=', at)) >= 0) {
        const bool startsWord = at == 0 || lower.at(at - 1) == ';' || lower.at(at - 1) == ' ';
        at += name.size() + 1;
        if (!startsWord)
            continue;
        QByteArray result;
        if (at < value.size() && value.at(at) == '"') {
            for (++at; at < value.size() && value.at(at) != '"'; ++at) {
                if (value.at(at) == '\\' && at + 1 < value.size())
                    ++at;
                result += value.at(at);
            }
            return result;
        }
        while (at < value.size() && value.at(at) != ';')
            result += value.at(at++);
        return result.trimmed();
    }
    return std::nullopt;
}

std::optional<QList<FormPart>> parseForm(const QByteArray &contentType, const QByteArray &body)
{
    if (!contentType.toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const std::optional<QByteArray> boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    QList<FormPart> parts;
    qsizetype at = body.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    for (;;) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            return parts;
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        if (headersEnd < 0)
            return std::nullopt;
        FormPart part;
        const QList<QByteArray> lines = body.mid(at, headersEnd - at).split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParameter(value, "name").value_or(QByteArray());
                if (const auto fileName = headerParameter(value, "filename"))
                    part.fileName = QString::fromUtf8(*fileName);
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype contentStart = headersEnd + 4;
        const qsizetype next = body.indexOf("\r\n" + delimiter, contentStart);
        if (next < 0)
            return std::nullopt;
        part.body = body.mid(contentStart, next - contentStart);
        parts.append(part);
        at = next + 2;
    }
}

QJsonObject noteRecord(const StoredNote &note)
{
    QJsonObject record{{QStringLiteral("id"), note.id},
                       {QStringLiteral("notebook_id"), note.notebookId},
                       {QStringLiteral("body"), note.body},
                       {QStringLiteral("version"), note.version},
                       {QStringLiteral("created_at"), note.createdAt},
                       {QStringLiteral("updated_at"), note.updatedAt},
                       {QStringLiteral("modified_at"), note.modifiedAt},
                       {QStringLiteral("is_shared"), note.isShared}};
    record.insert(QStringLiteral("deleted_at"),
                  note.deletedAt ? QJsonValue(*note.deletedAt) : QJsonValue(QJsonValue::Null));
    return record;
}

QJsonObject notebookRecord(const StoredNotebook &notebook)
{
    return QJsonObject{{QStringLiteral("id"), notebook.id},
                       {QStringLiteral("name"), notebook.name},
                       {QStringLiteral("is_default"), false},
                       {QStringLiteral("is_shared"), notebook.isShared},
                       {QStringLiteral("version"), notebook.version},
                       {QStringLiteral("created_at"), notebook.createdAt},
                       {QStringLiteral("updated_at"), notebook.updatedAt}};
}

QJsonObject attachmentRecord(const StoredAttachment &attachment)
{
    return QJsonObject{{QStringLiteral("id"), attachment.id},
                       {QStringLiteral("note_id"), attachment.noteId},
                       {QStringLiteral("filename"), attachment.filename},
                       {QStringLiteral("mime_type"), attachment.mimeType},
                       {QStringLiteral("size_bytes"), qint64(attachment.bytes.size())},
                       {QStringLiteral("created_at"), attachment.createdAt}};
}

// The owner's own entry of an item's share list has a stable id of its own.
QString ownerEntryId(const QString &itemId)
{
    static const QUuid space = QUuid::fromString(u"8a1e3c52-5d2f-4c7e-9b0a-6f4d2e1c7b39");
    return QUuid::createUuidV5(space, itemId).toString(QUuid::WithoutBraces);
}

} // namespace

QJsonObject SyncRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeSyncService::Reply FakeSyncService::Reply::json(int status, const QJsonObject &object)
{
    return Reply{status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json"};
}

FakeSyncService::Reply FakeSyncService::Reply::error(int status, const QString &message)
{
    return json(status, QJsonObject{{QStringLiteral("error"), message}});
}

FakeSyncService::Reply FakeSyncService::Reply::empty(int status)
{
    return Reply{status, QByteArray(), "application/json"};
}

FakeSyncService::FakeSyncService(QObject *parent) : QAbstractHttpServer(parent), m_clock(nowMs()) {}

FakeSyncService::~FakeSyncService() = default;

bool FakeSyncService::start()
{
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
    Account account;
    account.id = accountId;
    account.email = email.isEmpty() ? accountId + QStringLiteral("@example.com") : email;
    account.displayName = displayName.isEmpty() ? accountId : displayName;
    m_accounts.insert(accountId, account);
}

QString FakeSyncService::issueToken(const QString &accountId)
{
    if (!m_accounts.contains(accountId))
        addAccount(accountId);
    // "jti" keeps the tokens of two devices of one account apart.
    const QString token = AccountTest::makeJwt(
        QJsonObject{{QStringLiteral("sub"), accountId},
                    {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 3600},
                    {QStringLiteral("jti"), QStringLiteral("token-%1").arg(++m_tokenCount)}});
    acceptToken(token, accountId);
    return token;
}

void FakeSyncService::acceptToken(const QString &token, const QString &accountId)
{
    m_tokens.insert(token, accountId);
}

template<typename Record>
Record FakeSyncService::putInto(Store<Record> &store, const QString &accountId, Record record)
{
    record.changedAt = stamp();
    store[accountId].insert(record.id, record);
    return record;
}

template<typename Record>
std::optional<Record> FakeSyncService::findIn(const Store<Record> &store, const QString &accountId,
                                              const QString &id)
{
    const auto account = store.constFind(accountId);
    if (account == store.constEnd())
        return std::nullopt;
    const auto found = account->constFind(id);
    if (found == account->constEnd())
        return std::nullopt;
    return *found;
}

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
    rule.pattern = segmentsOf(route);
    rule.times = times;
    return rule;
}

void FakeSyncService::answerNext(const QByteArray &method, const QString &route, int status,
                                 const QJsonObject &body, int times)
{
    Rule rule = ruleFor(Rule::Action::Answer, method, route, times);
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

void FakeSyncService::omitResultFor(const QString &noteId, int times)
{
    m_omitResults.insert(noteId, times);
}

void FakeSyncService::forceConflictFor(const QString &noteId, int times)
{
    m_forcedConflicts.insert(noteId, times);
}

void FakeSyncService::clearFaults()
{
    m_rules.clear();
    m_omitResults.clear();
    m_forcedConflicts.clear();
}

bool FakeSyncService::matches(const QByteArray &method, const QStringList &pattern,
                              const SyncRequest &request)
{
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
    for (const int count : m_inFlight)
        pending += count;
    return pending;
}

std::optional<FakeSyncService::Rule> FakeSyncService::takeRule(const SyncRequest &request)
{
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        Rule &rule = m_rules[i];
        if (!matches(rule.method, rule.pattern, request))
            continue;
        const Rule taken = rule;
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
    if (authorization.startsWith("Bearer "))
        record.token = QString::fromUtf8(authorization.mid(7));
    record.accountId = m_tokens.value(record.token);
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
    if (segments.mid(0, base.size()) == base) {
        record.segments = segments.mid(base.size());
        record.route = QLatin1Char('/') + record.segments.join(QLatin1Char('/'));
    }

    const int inFlight = ++m_inFlight[record.token];
    record.inFlight = inFlight;
    m_maxInFlight = std::max(m_maxInFlight, inFlight);
    m_requests.append(record);
    emit requestReceived(record);

    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    const std::optional<Rule> rule = takeRule(record);
    if (rule && rule->action == Rule::Action::Drop) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(0, this, [this, guard, record, responder] {
            if (guard)
                guard->abort();
            finished(record, 0);
        });
        return true;
    }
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
    if (rule && rule->action == Rule::Action::Delay) {
        QPointer<QTcpSocket> guard(socket);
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
    responder.write(QHttpServerResponder::StatusCode::NotFound);
}

void FakeSyncService::answer(const std::shared_ptr<QHttpServerResponder> &responder,
                             QTcpSocket *socket, const SyncRequest &request, const Reply &reply)
{
    // The client may have gone while the answer waited.
    if (socket && socket->isOpen()) {
        int status = reply.status;
        if (!QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status))
            status = 500;
        responder->writeStatusLine(QHttpServerResponder::StatusCode(status));
        responder->writeHeader("Content-Type", reply.contentType);
        responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder->writeBody(reply.body);
    }
    finished(request, reply.status);
}

void FakeSyncService::finished(const SyncRequest &request, int status)
{
    int &inFlight = m_inFlight[request.token];
    inFlight = std::max(0, inFlight - 1);
    emit requestAnswered(request, status);
}

FakeSyncService::Reply FakeSyncService::route(const SyncRequest &request)
{
    if (request.accountId.isEmpty())
        return Reply::error(401, QStringLiteral("Unauthorized"));
    const QString account = request.accountId;
    const QStringList &s = request.segments;
    const QByteArray &m = request.method;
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
    return Reply::error(404, QStringLiteral("No such endpoint"));
}

// --- notes --------------------------------------------------------------------------------

FakeSyncService::Reply FakeSyncService::push(const QString &accountId, const SyncRequest &request)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject() || !document.object().value(QLatin1String("changes")).isArray())
        return Reply::error(400, QStringLiteral("Expected {\"changes\": [...]}"));
    QJsonArray results;
    const QJsonArray changes = document.object().value(QLatin1String("changes")).toArray();
    for (const QJsonValue &change : changes) {
        bool omit = false;
        const QJsonObject result = pushOne(accountId, change.toObject(), &omit);
        if (!omit)
            results.append(result);
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("results"), results}});
}

QJsonObject FakeSyncService::pushOne(const QString &accountId, const QJsonObject &change,
                                     bool *omit)
{
    const QString id = change.value(QLatin1String("entity_id")).toString();
    QJsonObject result{{QStringLiteral("entity_id"), id}};
    const auto fail = [&](const QString &message) {
        result.insert(QStringLiteral("status"), QStringLiteral("error"));
        result.insert(QStringLiteral("message"), message);
        return result;
    };
    if (id.isEmpty())
        return fail(QStringLiteral("entity_id missing"));
    if (change.value(QLatin1String("entity_type")).toString() != QLatin1String("note"))
        return fail(QStringLiteral("unknown entity_type"));
    const QString action = change.value(QLatin1String("action")).toString();
    if (action != QLatin1String("update") && action != QLatin1String("delete"))
        return fail(QStringLiteral("unknown action"));
    const QJsonObject data = change.value(QLatin1String("data")).toObject();
    if (!data.value(QLatin1String("body")).isString())
        return fail(QStringLiteral("data.body missing"));
    const int pushedVersion = change.value(QLatin1String("version")).toInt(1);

    if (const auto hook = m_omitResults.find(id); hook != m_omitResults.end()) {
        *omit = true;
        if (*hook > 0 && --*hook == 0)
            m_omitResults.erase(hook);
    }

    QMap<QString, StoredNote> &notes = m_notes[accountId];
    const auto stored = notes.constFind(id);
    const int storedVersion = stored == notes.constEnd() ? 0 : stored->version;

    if (const auto hook = m_forcedConflicts.find(id); hook != m_forcedConflicts.end()) {
        if (*hook > 0 && --*hook == 0)
            m_forcedConflicts.erase(hook);
        result.insert(QStringLiteral("status"), QStringLiteral("conflict"));
        result.insert(QStringLiteral("version"), storedVersion);
        result.insert(QStringLiteral("message"), QStringLiteral("forced conflict"));
        return result;
    }

    StoredNote incoming;
    incoming.id = id;
    incoming.notebookId = data.value(QLatin1String("notebook_id")).toString();
    incoming.body = data.value(QLatin1String("body")).toString();
    const qint64 now = nowMs();
    incoming.createdAt = numberOf(data.value(QLatin1String("created_at"))).value_or(now);
    incoming.updatedAt = numberOf(data.value(QLatin1String("updated_at"))).value_or(now);
    incoming.modifiedAt = numberOf(data.value(QLatin1String("modified_at"))).value_or(now);
    if (action == QLatin1String("delete"))
        incoming.deletedAt = numberOf(data.value(QLatin1String("deleted_at"))).value_or(now);

    const auto accept = [&](int pushed) {
        const int version = m_numbering == Numbering::NextStored ? storedVersion + 1 : pushed;
        incoming.version = version;
        if (stored != notes.constEnd())
            incoming.isShared = stored->isShared;
        incoming.changedAt = stamp();
        notes.insert(id, incoming);
        result.insert(QStringLiteral("status"), QStringLiteral("ok"));
        result.insert(QStringLiteral("version"), version);
        return result;
    };
    const auto conflict = [&]() {
        result.insert(QStringLiteral("status"), QStringLiteral("conflict"));
        result.insert(QStringLiteral("version"), storedVersion);
        result.insert(
            QStringLiteral("message"),
            QStringLiteral("version %1 is behind %2").arg(pushedVersion).arg(storedVersion));
        return result;
    };

    if (stored == notes.constEnd())
        return accept(std::max(pushedVersion, 1));
    if (pushedVersion > storedVersion)
        return accept(pushedVersion);
    if (pushedVersion < storedVersion || stored->body != incoming.body)
        return conflict();
    const bool sameState = stored->notebookId == incoming.notebookId &&
                           stored->deletedAt.has_value() == incoming.deletedAt.has_value();
    if (sameState) {
        result.insert(QStringLiteral("status"), QStringLiteral("ok"));
        result.insert(QStringLiteral("version"), storedVersion);
        return result;
    }
    return accept(storedVersion + 1);
}

FakeSyncService::Reply FakeSyncService::pull(const QString &accountId, const SyncRequest &request)
{
    qint64 since = -1;
    if (request.query.hasQueryItem(QStringLiteral("since"))) {
        bool ok = false;
        since = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
        if (!ok)
            return Reply::error(400, QStringLiteral("since must be a number"));
    }
    QList<StoredNote> changed;
    for (const StoredNote &note : m_notes.value(accountId)) {
        if (note.changedAt > since)
            changed.append(note);
    }
    std::sort(changed.begin(), changed.end(),
              [](const StoredNote &a, const StoredNote &b) { return a.changedAt < b.changedAt; });
    QJsonArray records;
    for (const StoredNote &note : std::as_const(changed))
        records.append(noteRecord(note));
    return Reply::json(200, QJsonObject{{QStringLiteral("changes"), records},
                                        {QStringLiteral("timestamp"), m_clock}});
}

// --- notebooks ----------------------------------------------------------------------------

FakeSyncService::Reply FakeSyncService::listNotebooks(const QString &accountId)
{
    QJsonArray records;
    for (const StoredNotebook &notebook : m_notebooks.value(accountId)) {
        if (!notebook.deleted)
            records.append(notebookRecord(notebook));
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("notebooks"), records}});
}

FakeSyncService::Reply FakeSyncService::createNotebook(const QString &accountId,
                                                       const SyncRequest &request)
{
    const QJsonObject body = request.json();
    const QString id = body.value(QLatin1String("id")).toString();
    if (id.isEmpty() || !body.value(QLatin1String("name")).isString())
        return Reply::error(400, QStringLiteral("id and name are required"));
    QMap<QString, StoredNotebook> &notebooks = m_notebooks[accountId];
    const auto existing = notebooks.constFind(id);
    if (existing != notebooks.constEnd() && !existing->deleted)
        return Reply::error(409, QStringLiteral("Notebook exists"));
    StoredNotebook notebook;
    notebook.id = id;
    notebook.name = body.value(QLatin1String("name")).toString();
    // A notebook created again over its tombstone comes back with a newer version.
    notebook.version = existing == notebooks.constEnd() ? 1 : existing->version + 1;
    notebook.createdAt = notebook.updatedAt = nowMs();
    notebook.changedAt = stamp();
    notebooks.insert(id, notebook);
    return Reply::json(201, notebookRecord(notebook));
}

FakeSyncService::Reply FakeSyncService::putNotebookRequest(const QString &accountId,
                                                           const QString &id,
                                                           const SyncRequest &request)
{
    QMap<QString, StoredNotebook> &notebooks = m_notebooks[accountId];
    const auto found = notebooks.find(id);
    if (found == notebooks.end() || found->deleted)
        return Reply::error(404, QStringLiteral("No such notebook"));
    const QJsonObject body = request.json();
    if (!body.value(QLatin1String("name")).isString())
        return Reply::error(400, QStringLiteral("name is required"));
    const QString name = body.value(QLatin1String("name")).toString();
    const int version = body.value(QLatin1String("version")).toInt(found->version);
    if (name != found->name) {
        found->name = name;
        found->version = std::max(found->version, version) + 1;
        found->updatedAt = nowMs();
        found->changedAt = stamp();
    }
    return Reply::json(200, notebookRecord(*found));
}

FakeSyncService::Reply FakeSyncService::deleteNotebook(const QString &accountId, const QString &id)
{
    QMap<QString, StoredNotebook> &notebooks = m_notebooks[accountId];
    const auto found = notebooks.find(id);
    if (found == notebooks.end() || found->deleted)
        return Reply::error(404, QStringLiteral("No such notebook"));
    found->deleted = true;
    found->version += 1;
    found->changedAt = stamp();
    return Reply::empty(204);
}

// --- attachments --------------------------------------------------------------------------

FakeSyncService::Reply FakeSyncService::uploadAttachment(const QString &accountId,
                                                         const SyncRequest &request)
{
    const std::optional<QList<FormPart>> parts =
        parseForm(request.header("content-type"), request.body);
    if (!parts)
        return Reply::error(400, QStringLiteral("Expected a multipart form"));
    std::optional<FormPart> noteId, id, file;
    for (const FormPart &part : *parts) {
        if (part.name == "note_id")
            noteId = part;
        else if (part.name == "id")
            id = part;
        else if (part.name == "file" && part.fileName)
            file = part;
    }
    if (!noteId || !id || !file || id->body.isEmpty() || noteId->body.isEmpty())
        return Reply::error(400, QStringLiteral("note_id, id and file are required"));
    if (file->body.size() > m_attachmentSizeLimit)
        return Reply::error(413, QStringLiteral("Attachment too large"));

    QMap<QString, StoredAttachment> &attachments = m_attachments[accountId];
    const QString attachmentId = QString::fromUtf8(id->body);
    const QString owningNote = QString::fromUtf8(noteId->body);
    const auto existing = attachments.constFind(attachmentId);
    if (existing != attachments.constEnd()) {
        if (existing->noteId != owningNote)
            return Reply::error(409, QStringLiteral("The id belongs to another note's attachment"));
        return Reply::json(200, attachmentRecord(*existing));
    }
    StoredAttachment attachment;
    attachment.id = attachmentId;
    attachment.noteId = owningNote;
    attachment.filename = *file->fileName;
    attachment.mimeType = QString::fromUtf8(file->contentType);
    attachment.bytes = file->body;
    attachment.createdAt = nowMs();
    attachment.changedAt = stamp();
    attachments.insert(attachmentId, attachment);
    return Reply::json(201, attachmentRecord(attachment));
}

FakeSyncService::Reply FakeSyncService::listAttachments(const QString &accountId,
                                                        const SyncRequest &request)
{
    qint64 since = -1;
    if (request.query.hasQueryItem(QStringLiteral("since"))) {
        bool ok = false;
        since = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
        if (!ok)
            return Reply::error(400, QStringLiteral("since must be a number"));
    }
    QJsonArray records;
    for (const StoredAttachment &attachment : m_attachments.value(accountId)) {
        if (attachment.changedAt > since)
            records.append(attachmentRecord(attachment));
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("attachments"), records},
                                        {QStringLiteral("timestamp"), m_clock}});
}

FakeSyncService::Reply FakeSyncService::downloadAttachment(const QString &accountId,
                                                           const QString &id)
{
    const std::optional<StoredAttachment> found = attachment(accountId, id);
    if (!found)
        return Reply::error(404, QStringLiteral("No such attachment"));
    return Reply{200, found->bytes,
                 found->mimeType.isEmpty() ? QByteArray("application/octet-stream")
                                           : found->mimeType.toUtf8()};
}

// --- shares -------------------------------------------------------------------------------

QString FakeSyncService::ownerOf(const QString &accountId, const QString &kind,
                                 const QString &itemId) const
{
    const bool own = kind == QLatin1String("note")
                         ? m_notes.value(accountId).contains(itemId)
                         : m_notebooks.value(accountId).contains(itemId) &&
                               !m_notebooks.value(accountId).value(itemId).deleted;
    if (own)
        return accountId;
    for (const StoredShare &share : m_shares) {
        if (share.itemKind == kind && share.itemId == itemId && share.accountId == accountId)
            return share.ownerId;
    }
    return QString();
}

QJsonObject FakeSyncService::shareJson(const StoredShare &share) const
{
    const Account account = m_accounts.value(share.accountId);
    return QJsonObject{{QStringLiteral("id"), share.id},
                       {QStringLiteral("shared_with_account_id"), share.accountId},
                       {QStringLiteral("shared_with_email"), account.email},
                       {QStringLiteral("shared_with_display_name"), account.displayName},
                       {QStringLiteral("permission"), share.permission},
                       {QStringLiteral("created_at"), share.createdAt}};
}

void FakeSyncService::markShared(const QString &ownerId, const QString &kind, const QString &itemId)
{
    const bool shared = std::any_of(m_shares.cbegin(), m_shares.cend(), [&](const StoredShare &s) {
        return s.ownerId == ownerId && s.itemKind == kind && s.itemId == itemId;
    });
    if (kind == QLatin1String("note")) {
        auto found = m_notes[ownerId].find(itemId);
        if (found != m_notes[ownerId].end() && found->isShared != shared) {
            found->isShared = shared;
            found->changedAt = stamp();
        }
    } else {
        auto found = m_notebooks[ownerId].find(itemId);
        if (found != m_notebooks[ownerId].end() && found->isShared != shared) {
            found->isShared = shared;
            found->changedAt = stamp();
        }
    }
}

FakeSyncService::Reply FakeSyncService::listShares(const QString &accountId, const QString &kind,
                                                   const QString &itemId)
{
    const QString owner = ownerOf(accountId, kind, itemId);
    if (owner.isEmpty())
        return Reply::error(404, QStringLiteral("No such item"));
    StoredShare ownerEntry;
    ownerEntry.id = ownerEntryId(itemId);
    ownerEntry.accountId = owner;
    ownerEntry.permission = QStringLiteral("owner");
    QJsonArray shares{shareJson(ownerEntry)};
    for (const StoredShare &share : std::as_const(m_shares)) {
        if (share.itemKind == kind && share.itemId == itemId && share.ownerId == owner)
            shares.append(shareJson(share));
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("shares"), shares}});
}

FakeSyncService::Reply FakeSyncService::createShare(const QString &accountId, const QString &kind,
                                                    const QString &itemId,
                                                    const SyncRequest &request)
{
    const QString owner = ownerOf(accountId, kind, itemId);
    if (owner.isEmpty())
        return Reply::error(404, QStringLiteral("No such item"));
    if (owner != accountId)
        return Reply::error(403, QStringLiteral("Only the owner can share"));
    const QJsonObject body = request.json();
    const QString target = body.value(QLatin1String("account_id")).toString();
    const QString permission = body.value(QLatin1String("permission")).toString();
    if (!m_accounts.contains(target))
        return Reply::error(404, QStringLiteral("No such account"));
    if (target == owner)
        return Reply::error(400, QStringLiteral("Cannot share with yourself"));
    if (permission != QLatin1String("edit") && permission != QLatin1String("view"))
        return Reply::error(400, QStringLiteral("permission must be \"edit\" or \"view\""));
    for (StoredShare &share : m_shares) {
        if (share.itemKind == kind && share.itemId == itemId && share.accountId == target) {
            share.permission = permission;
            return Reply::json(200, shareJson(share));
        }
    }
    StoredShare share;
    share.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    share.itemKind = kind;
    share.itemId = itemId;
    share.ownerId = owner;
    share.accountId = target;
    share.permission = permission;
    share.createdAt = nowMs();
    m_shares.append(share);
    markShared(owner, kind, itemId);
    return Reply::json(201, shareJson(share));
}

FakeSyncService::Reply FakeSyncService::removeShare(const QString &accountId, const QString &kind,
                                                    const QString &itemId, const QString &shareId)
{
    const QString owner = ownerOf(accountId, kind, itemId);
    if (owner.isEmpty())
        return Reply::error(404, QStringLiteral("No such item"));
    if (owner != accountId)
        return Reply::error(403, QStringLiteral("Only the owner can remove a share"));
    for (qsizetype i = 0; i < m_shares.size(); ++i) {
        const StoredShare &share = m_shares.at(i);
        if (share.id == shareId && share.itemKind == kind && share.itemId == itemId) {
            m_shares.removeAt(i);
            markShared(owner, kind, itemId);
            return Reply::empty(204);
        }
    }
    return Reply::error(404, QStringLiteral("No such share"));
}

} // namespace SyncFake
