// SPDX-License-Identifier: MIT
#pragma once

#include <QtHttpServer/QAbstractHttpServer>

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QHttpServerResponder;
QT_END_NAMESPACE

/**
 * A fake of the notes sync service for the tests, on 127.0.0.1 only, written with Qt's
 * HTTP server. It serves every endpoint of the sync protocol and the sharing endpoints
 * under the base path "/notes/v1", keeps each account's notes, notebooks, attachments
 * (with their bytes) and shares like the real service would, records every request, and
 * lets a test fail, delay, drop or withhold the answer of chosen requests.
 *
 * Accounts are known by their bearer token (any other request gets 401). One logical
 * clock in milliseconds stamps every change with max(now, clock + 1); lists answer what
 * changed after their exclusive "since" and report the clock as their "timestamp".
 *
 * Pushed notes follow version rules, with V pushed and S stored (0 for an unknown note):
 * V > S is applied; V = S with the same body, notebook and trash state answers "ok" and
 * changes nothing; any other V = S, and V < S, is a "conflict" that reports S. What is
 * applied is stored, and answered, at the version the numbering gives (Numbering).
 */
namespace SyncFake {

/** One request as the service received it. */
struct SyncRequest
{
    QByteArray method;
    QString path;         ///< the decoded path, base path included
    QByteArray rawPath;   ///< the path as on the wire, percent-encoded
    QString route;        ///< the decoded path after the base path, e.g. "/sync/push"
    QStringList segments; ///< the segments of the route, each decoded on its own
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; ///< names in lower case
    QByteArray body;
    QString token;     ///< the bearer token; empty without one
    QString accountId; ///< the account of the token; empty when it is not known
    int inFlight = 0;  ///< requests of this token not yet answered, this one included

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QJsonObject json() const;
};

struct StoredNote
{
    QString id;
    QString notebookId;
    QString body;
    qint64 version = 1;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 modifiedAt = 0;
    std::optional<qint64> deletedAt;
    bool isShared = false;
    qint64 changedAt = 0; ///< the clock when it last changed
};

struct StoredNotebook
{
    QString id;
    QString name;
    qint64 version = 1;
    bool isShared = false;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    bool deleted = false; ///< a tombstone: listed nowhere, PUT answers 404
    qint64 changedAt = 0;
};

struct StoredAttachment
{
    QString id;
    QString noteId;
    QString filename;
    QString mimeType;
    QByteArray bytes;
    qint64 createdAt = 0;
    qint64 changedAt = 0;
};

struct StoredShare
{
    QString id;
    QString itemKind; ///< "note" or "notebook"
    QString itemId;
    QString ownerId;
    QString accountId; ///< shared with
    QString permission;
    qint64 createdAt = 0;
};

class FakeSyncService : public QAbstractHttpServer
{
    Q_OBJECT

public:
    static constexpr char BasePath[] = "/notes/v1";

    /// How the service numbers the versions of the notes it accepts.
    enum class Numbering {
        Pushed,     ///< the pushed version (at least 1), or S + 1 when that is not above S
        NextStored, ///< always S + 1, whatever was pushed
    };

    explicit FakeSyncService(QObject *parent = nullptr);
    ~FakeSyncService() override;

    /// Listens on 127.0.0.1 on a free port.
    bool start();
    quint16 port() const { return m_port; }
    /// "http://127.0.0.1:<port>/notes/v1", the sync API address for the clients.
    QUrl baseUrl() const;

    // --- accounts ---------------------------------------------------------------------
    void addAccount(const QString &accountId, const QString &email = QString(),
                    const QString &displayName = QString());
    /// A new access token (a JWT whose "sub" is the account, valid for an hour) that the
    /// service accepts for the account, which is added when unknown.
    QString issueToken(const QString &accountId);
    void acceptToken(const QString &token, const QString &accountId);
    void revokeToken(const QString &token) { m_tokens.remove(token); }
    /**
     * Names the account of a token the service was not told of, or none (empty): for
     * tests whose tokens come from elsewhere, such as the fake account server, which also
     * refreshes them. The account is added when unknown.
     */
    void setTokenResolver(std::function<QString(const QString &token)> resolver)
    {
        m_tokenResolver = std::move(resolver);
    }

    // --- the stored data, for tests to seed and inspect -----------------------------------
    qint64 clock() const { return m_clock; }
    /// Stores the note as another device would have pushed it, stamped now.
    StoredNote putNote(const QString &accountId, StoredNote note);
    std::optional<StoredNote> note(const QString &accountId, const QString &id) const;
    QList<StoredNote> notes(const QString &accountId) const;
    StoredNotebook putNotebook(const QString &accountId, StoredNotebook notebook);
    std::optional<StoredNotebook> notebook(const QString &accountId, const QString &id) const;
    /// Every notebook of the account, tombstones included.
    QList<StoredNotebook> notebooks(const QString &accountId) const;
    StoredAttachment putAttachment(const QString &accountId, StoredAttachment attachment);
    std::optional<StoredAttachment> attachment(const QString &accountId, const QString &id) const;
    QList<StoredAttachment> attachments(const QString &accountId) const;
    /// The shares of the account's own items.
    QList<StoredShare> shares(const QString &ownerId) const;
    void setNumbering(Numbering numbering) { m_numbering = numbering; }
    Numbering numbering() const { return m_numbering; }
    /// Uploads above this many bytes are refused with 413.
    void setAttachmentSizeLimit(qint64 bytes) { m_attachmentSizeLimit = bytes; }

    // --- faults ---------------------------------------------------------------------------
    // A rule matches a method (empty: any) and a route after the base path, where a "*"
    // segment matches any one segment (empty route: any). Each applies to the next `times`
    // matching requests (-1: all of them); rules are tried in the order they were added.
    /// Answers with `status` and `body` instead of the service, which changes nothing.
    void answerNext(const QByteArray &method, const QString &route, int status,
                    const QJsonObject &body = QJsonObject(), int times = 1);
    /// Closes the connection without an answer; the service changes nothing.
    void dropNext(const QByteArray &method, const QString &route, int times = 1);
    /// Handles the request (the service keeps what it changed), then closes the connection
    /// without an answer. The network sends a request again by itself when a connection it
    /// reused closes: `times` covers those repeats too.
    void loseAnswerNext(const QByteArray &method, const QString &route, int times = 1);
    /// Handles the request at once but writes the answer `delayMs` later.
    void delayNext(const QByteArray &method, const QString &route, int delayMs, int times = 1);
    /// Handles the request at once and writes the answer a byte at a time, `stepMs` apart.
    void trickleNext(const QByteArray &method, const QString &route, int stepMs, int times = 1);
    /// Applies the pushed change of that note but leaves its result out of the answer.
    void omitResultFor(const QString &noteId, int times = 1);
    /// Answers the pushed change of that note with a conflict and stores nothing.
    void forceConflictFor(const QString &noteId, int times = 1);
    void clearFaults();

    // --- the record -----------------------------------------------------------------------
    QList<SyncRequest> requests() const { return m_requests; }
    /// The requests with that method (empty: any) and route pattern, in arrival order.
    QList<SyncRequest> requestsTo(const QByteArray &method, const QString &route) const;
    int count(const QByteArray &method, const QString &route) const;
    void clearRequests() { m_requests.clear(); }
    /// The most requests of one token that were ever in flight at once.
    int maxInFlight() const { return m_maxInFlight; }
    /// Requests received and not yet answered.
    int pendingAnswers() const;

signals:
    /// A request arrived; emitted before the service handles it.
    void requestReceived(const SyncFake::SyncRequest &request);
    /// The answer to a request was written (or its connection dropped).
    void requestAnswered(const SyncFake::SyncRequest &request, int status);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

public:
    /** An answer of the service. */
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";

        static Reply json(int status, const QJsonObject &object);
        static Reply error(int status, const QString &message);
        static Reply empty(int status);
    };

private:
    struct Rule
    {
        enum class Action { Answer, Drop, LoseAnswer, Delay, Trickle };
        Action action = Action::Answer;
        QByteArray method;
        QStringList pattern;
        int times = 1;
        Reply reply;
        int delayMs = 0;
    };

    /// A fault of \a action for the next \a times requests of \a method on \a route.
    static Rule ruleFor(Rule::Action action, const QByteArray &method, const QString &route,
                        int times);
    static bool matches(const QByteArray &method, const QStringList &pattern,
                        const SyncRequest &request);
    std::optional<Rule> takeRule(const SyncRequest &request);
    void answer(const std::shared_ptr<QHttpServerResponder> &responder, QTcpSocket *socket,
                const SyncRequest &request, const Reply &reply);
    void finished(const SyncRequest &request, int status);
    qint64 stamp();

    Reply route(const SyncRequest &request);
    Reply push(const QString &accountId, const SyncRequest &request);
    QJsonObject pushOne(const QString &accountId, const QJsonObject &change, bool *omit);
    Reply pull(const QString &accountId, const SyncRequest &request);
    Reply listNotebooks(const QString &accountId);
    Reply createNotebook(const QString &accountId, const SyncRequest &request);
    Reply putNotebookRequest(const QString &accountId, const QString &id,
                             const SyncRequest &request);
    Reply deleteNotebook(const QString &accountId, const QString &id);
    Reply uploadAttachment(const QString &accountId, const SyncRequest &request);
    Reply listAttachments(const QString &accountId, const SyncRequest &request);
    Reply downloadAttachment(const QString &accountId, const QString &id);
    Reply listShares(const QString &accountId, const QString &kind, const QString &itemId);
    Reply createShare(const QString &accountId, const QString &kind, const QString &itemId,
                      const SyncRequest &request);
    Reply removeShare(const QString &accountId, const QString &kind, const QString &itemId,
                      const QString &shareId);
    /// The owner of an item the account may see (its own, or shared with it); empty
    /// when there is none.
    QString ownerOf(const QString &accountId, const QString &kind, const QString &itemId) const;
    void markShared(const QString &ownerId, const QString &kind, const QString &itemId);
    QJsonObject shareJson(const StoredShare &share) const;

    quint16 m_port = 0;
    qint64 m_clock = 0;
    qint64 m_attachmentSizeLimit = 25 * 1024 * 1024;
    Numbering m_numbering = Numbering::Pushed;
    int m_tokenCount = 0;

    struct Account
    {
        QString id;
        QString email;
        QString displayName;
    };
    /// Records by account, then by id.
    template<typename Record>
    using Store = QHash<QString, QMap<QString, Record>>;
    /// Stores the record for the account, stamped now.
    template<typename Record>
    Record putInto(Store<Record> &store, const QString &accountId, Record record);
    template<typename Record>
    static std::optional<Record> findIn(const Store<Record> &store, const QString &accountId,
                                        const QString &id);

    QMap<QString, Account> m_accounts;
    QHash<QString, QString> m_tokens; ///< token → account id
    std::function<QString(const QString &token)> m_tokenResolver;
    Store<StoredNote> m_notes;
    Store<StoredNotebook> m_notebooks;
    Store<StoredAttachment> m_attachments;
    QList<StoredShare> m_shares;

    QList<Rule> m_rules;
    QHash<QString, int> m_omitResults;
    QHash<QString, int> m_forcedConflicts;

    QList<SyncRequest> m_requests;
    QHash<QString, int> m_inFlight; ///< by token
    int m_maxInFlight = 0;
};

} // namespace SyncFake
