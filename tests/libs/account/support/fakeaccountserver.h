// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/clientconfig.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace AccountTest {

/** One request as the fake server received it. */
struct RecordedRequest
{
    QByteArray method;
    QByteArray target;  ///< as on the wire: encoded path and query
    QByteArray rawPath; ///< the encoded path alone
    QString path;       ///< the decoded path
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; ///< names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QJsonObject json() const;
    /** The token after "Bearer "; empty without that header. */
    QString bearerToken() const;
};

/** One answer of the fake server. */
struct FakeReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;

    static FakeReply json(int status, const QJsonObject &object);
    static FakeReply raw(int status, const QByteArray &body,
                         const QByteArray &contentType = "application/octet-stream");
    static FakeReply empty(int status);
    static FakeReply redirect(int status, const QByteArray &location);
    /** A JSON error: {"error": code, "message": message}. */
    static FakeReply error(int status, const QString &code, const QString &message);
};

/** What the server does for one route instead of, or besides, its own answer. */
struct RouteBehaviour
{
    enum class Action {
        Answer,      ///< answer (the forced reply, else the route's own)
        Drop,        ///< close the connection without an answer
        NeverAnswer, ///< keep the connection open and never answer
        Hold,        ///< answer only when the test calls releaseHeld()
        Trickle,     ///< answer `stepBytes` bytes at a time, `stepMs` apart
    };
    Action action = Action::Answer;
    std::optional<FakeReply> reply; ///< forced answer; else the route's own
    int delayMs = 0;                ///< wait this long before acting
    int times = -1;                 ///< number of requests it applies to; -1 = all
    int stepMs = 0;                 ///< Trickle: the pause between two pieces
    int stepBytes = 1;              ///< Trickle: the size of each piece

    static RouteBehaviour forced(const FakeReply &reply, int times = -1);
    static RouteBehaviour delayed(int delayMs, int times = -1);
    static RouteBehaviour dropped(int times = -1);
    static RouteBehaviour silent(int times = -1);
    static RouteBehaviour held(int times = -1);
    /** The answer (status line and headers included) sent a few bytes at a time. */
    static RouteBehaviour trickled(const FakeReply &reply, int stepMs, int stepBytes = 1,
                                   int times = -1);
};

/**
 * A fake of the authentication and account service on 127.0.0.1, written as
 * a small HTTP/1.1 server over QTcpServer so that a test can delay, drop or
 * withhold any answer.
 *
 * It keeps a little state, like the real service: one user (with optional
 * second factor), the access and refresh tokens it issued (JWTs with a
 * configurable lifetime and group claims; refresh tokens rotate), a group,
 * sessions and devices. Every endpoint that the account library calls is
 * served; any route can be overridden with a behaviour or a handler. Every
 * request is recorded.
 */
class FakeAccountServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<FakeReply(const RecordedRequest &request)>;

    static constexpr char Realm[] = "test-realm";
    static constexpr char ClientId[] = "notes-desktop";
    static constexpr char AuthApiPrefix[] = "/api/v1/realms/test-realm";
    static constexpr char AccountApiPrefix[] = "/account/v1";

    explicit FakeAccountServer(QObject *parent = nullptr);
    ~FakeAccountServer() override;

    /** Listens on 127.0.0.1 on a free port. */
    bool start();
    quint16 port() const { return m_server.serverPort(); }
    /** "http://127.0.0.1:<port>". */
    QString origin() const;
    /**
     * The origin of a port on 127.0.0.1 that was free a moment ago and that
     * nothing listens on: connections to it are refused. Empty when no port
     * could be had.
     */
    static QString refusingOrigin();
    /** The path of an authentication API endpoint, e.g. authPath("/auth/login"). */
    static QString authPath(const QString &path);
    static QString accountPath(const QString &path);
    QString accountApiUrl() const { return origin() + QLatin1String(AccountApiPrefix); }
    /** A configuration that points every service of the client at this server. */
    ZentAccount::ClientConfig clientConfig() const;

    // --- overrides -------------------------------------------------------------
    /** `path` is matched against the decoded path; a "*" segment matches any one segment. */
    void setBehaviour(const QByteArray &method, const QString &path,
                      const RouteBehaviour &behaviour);
    void setHandler(const QByteArray &method, const QString &path, Handler handler);
    void clearBehaviours();

    // --- accounts and tokens -----------------------------------------------------
    struct Tokens
    {
        QString access;
        QString refresh;
    };
    /** Issues a valid token pair for the user, with the current claims. */
    Tokens issueTokens();
    /** Lifetime of issued access tokens, in seconds. */
    void setAccessTokenLifetime(qint64 seconds) { m_accessLifetime = seconds; }
    /** Group claims put into issued access tokens; empty group id: none. */
    void setClaims(const QString &groupId, const QString &role);
    /** Whether a refresh also returns a new refresh token. */
    void setRotateRefreshTokens(bool rotate) { m_rotateRefresh = rotate; }
    void setMfaRequired(bool required) { m_mfaRequired = required; }
    void setRequireVerification(bool required) { m_requireVerification = required; }
    /** Invalidates every refresh token issued so far. */
    void revokeRefreshTokens() { m_refreshTokens.clear(); }
    bool isRefreshTokenValid(const QString &token) const { return m_refreshTokens.contains(token); }

    static QString userId() { return QStringLiteral("u-1"); }
    static QString userEmail() { return QStringLiteral("ada@example.com"); }
    static QString userPassword() { return QStringLiteral("correct horse battery"); }
    static QString mfaToken() { return QStringLiteral("mfa-token-1"); }
    static QString mfaCode() { return QStringLiteral("123456"); }
    static QString inviteCode() { return QStringLiteral("JOIN-1"); }

    /** The user's group as GET "/group" answers it; empty: no group (404). Members and
     * invitations that the client removes leave it, invitations it makes join it. */
    void setGroup(const QJsonObject &group) { m_group = group; }
    QJsonObject group() const { return m_group; }
    /** The sessions of GET "/users/me/sessions"; a revoked one leaves the list. */
    void setSessions(const QJsonArray &sessions) { m_sessions = sessions; }
    QJsonArray sessions() const { return m_sessions; }
    /** The devices of GET "/devices"; a removed one leaves the list. */
    void setDevices(const QJsonArray &devices) { m_devices = devices; }
    QJsonArray devices() const { return m_devices; }
    /** True once DELETE "/profile" has scheduled the account for deletion. */
    bool isDeletionScheduled() const { return m_deletionScheduled; }

    // --- recorded requests ---------------------------------------------------------
    QList<RecordedRequest> requests() const { return m_requests; }
    /** The requests whose decoded path equals `path`, in arrival order. */
    QList<RecordedRequest> requestsTo(const QString &path) const;
    int count(const QByteArray &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    /** Answers every request that a Hold behaviour kept waiting, in arrival order. */
    void releaseHeld();
    /** Requests that a Hold behaviour keeps waiting. */
    int heldRequests() const { return m_heldRequests.size(); }

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    struct Connection
    {
        QByteArray buffer;
    };

    void addRoute(const QByteArray &method, const QString &pattern, Handler handler);
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void dispatch(QTcpSocket *socket, const RecordedRequest &request);
    FakeReply answer(const RecordedRequest &request);
    static void send(QTcpSocket *socket, const FakeReply &reply);
    static void trickle(QTcpSocket *socket, const FakeReply &reply, int stepMs, int stepBytes);
    /** The reply as it goes over the wire: status line, headers and body. */
    static QByteArray wireForm(const FakeReply &reply);
    static bool matches(const QStringList &pattern, const QStringList &segments);

    // Built-in service behaviour.
    void installRoutes();
    bool isAuthorized(const RecordedRequest &request) const;
    bool removeFromGroup(const QString &listKey, const QString &idKey, const QString &id);
    QJsonObject userJson() const;
    QJsonObject tokenReply(const Tokens &tokens) const;
    FakeReply browserSignIn(const RecordedRequest &request) const;

    QTcpServer m_server;
    QHash<QTcpSocket *, Connection> m_connections;
    QList<QTcpSocket *> m_held;
    struct HeldRequest
    {
        QPointer<QTcpSocket> socket;
        RecordedRequest request;
        std::optional<FakeReply> reply;
    };
    QList<HeldRequest> m_heldRequests;
    QList<Route> m_routes;
    QList<Route> m_handlerOverrides;
    struct BehaviourEntry
    {
        QByteArray method;
        QStringList segments;
        RouteBehaviour behaviour;
    };
    QList<BehaviourEntry> m_behaviours;
    QList<RecordedRequest> m_requests;

    qint64 m_accessLifetime = 3600;
    QJsonObject m_znt;
    bool m_rotateRefresh = true;
    bool m_mfaRequired = false;
    bool m_requireVerification = false;
    int m_issued = 0;
    QSet<QString> m_accessTokens;
    QSet<QString> m_refreshTokens;
    QString m_displayName = QStringLiteral("Ada Lovelace");
    QJsonObject m_group;
    QJsonArray m_sessions;
    QJsonArray m_devices;
    int m_invitations = 0;
    bool m_deletionScheduled = false;
};

} // namespace AccountTest
