// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

QT_BEGIN_NAMESPACE
class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
QT_END_NAMESPACE

namespace ZentAccount {

class ReplyReader;
class TokenManager;

/**
 * The JSON/HTTP client of the account library, also used by the program for
 * sync and sharing. Joins a path to the base URL, adds the identity headers
 * and the bearer token, and reports every outcome through one completion:
 * ok (status 200 to 299), the HTTP status (0 when no response came) and the
 * reply's top-level JSON object (empty for any other body).
 *
 * Authenticated calls refresh an expired access token first and, after a 401,
 * refresh once and send again; when a refresh fails, authenticationRequired()
 * is emitted and the completion receives (false, 401, {}). Redirects are
 * followed only within the same origin, so the bearer token never reaches
 * another host.
 *
 * Every request ends: after a pause in the transfer longer than the transfer
 * time-out, and at its overall deadline, which a server sending its answer a
 * byte at a time does not hold off (a transfer that moves real amounts of data
 * earns more time; see requestDeadline()). A reply body larger than
 * maxReplyBytes() is refused. Either ends the request as a network failure
 * (status 0, networkError() with the reason); sendRaw() reports which.
 *
 * A completion runs at most once, from the event loop, and not at all once
 * the client is destroyed.
 */
class ZENTACCOUNT_EXPORT ApiClient : public QObject
{
    Q_OBJECT

public:
    using JsonCallback = std::function<void(bool ok, int status, const QJsonObject &body)>;
    using BinaryCallback = std::function<void(bool ok, int status, const QByteArray &data)>;

    /** The outcome of a request whose body is handed over as it came (sendRaw()). */
    struct RawReply
    {
        enum class Failure {
            None,     ///< the server answered with `status` (or refused the sign-in: 401)
            Network,  ///< no answer: the connection failed or was dropped
            Deadline, ///< no complete answer before the request's deadline
            TooLarge, ///< the answer was larger than maxReplyBytes()
        };

        bool ok = false; ///< status 200 to 299
        int status = 0;  ///< the HTTP status; 0 when no answer came
        QByteArray body; ///< the body as received; empty for a failure
        Failure failure = Failure::None;
        QString error; ///< what went wrong, for a failure; readable by the user
    };
    using RawCallback = std::function<void(const RawReply &reply)>;

    /** Longest pause in a transfer before it is abandoned as a network failure. */
    static constexpr int DefaultTransferTimeoutMs = 30000;
    /** Time a request has to be answered in full, before the time it earns. */
    static constexpr int DefaultRequestDeadlineMs = 120000;
    /**
     * The largest reply body taken: 1024 MB. A first pull brings a whole account in one
     * reply, about 300 MB for 100,000 notes of typical length: this leaves room for three
     * times that, while a reply held whole stays within what a desktop can spare.
     */
    static constexpr qint64 DefaultMaxReplyBytes = qint64(1024) * 1024 * 1024;

    ApiClient(TokenManager *tokenManager, QObject *parent = nullptr);
    ~ApiClient() override;

    /** Every later request path is appended to this address. */
    void setBaseUrl(const QUrl &url);
    QUrl baseUrl() const { return m_baseUrl; }
    /** Identity headers "X-App-Id", "X-App-Version", "X-Platform"; an empty text sends none. */
    void setAppInfo(const QString &appId, const QString &appVersion, const QString &platform);
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }
    int transferTimeout() const { return m_transferTimeoutMs; }
    /**
     * The overall deadline of each request, from its sending: a request not answered in
     * full by then is abandoned. A transfer earns more time with every byte it moves, as
     * much as the byte takes at 16 KB a second, so that a large body on a slow line is not
     * cut off while a trickle is. 0 sets none.
     */
    void setRequestDeadline(int milliseconds) { m_requestDeadlineMs = milliseconds; }
    int requestDeadline() const { return m_requestDeadlineMs; }
    /** The largest reply body taken, in bytes; a larger one is refused. 0 sets none. */
    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes; }
    qint64 maxReplyBytes() const { return m_maxReplyBytes; }

    void get(const QString &path, JsonCallback callback, const QUrlQuery &query = QUrlQuery());
    void getUnauthenticated(const QString &path, JsonCallback callback,
                            const QUrlQuery &query = QUrlQuery());
    void post(const QString &path, const QJsonObject &body, JsonCallback callback);
    void postUnauthenticated(const QString &path, const QJsonObject &body, JsonCallback callback);
    void put(const QString &path, const QJsonObject &body, JsonCallback callback);
    void patch(const QString &path, const QJsonObject &body, JsonCallback callback);
    void del(const QString &path, JsonCallback callback);

    /**
     * Authenticated POST of a multipart form. The client owns `multiPart` from
     * this call on, whatever the outcome; create it without a parent. A 401 is
     * reported as it came, without refresh.
     */
    void postMultipart(const QString &path, QHttpMultiPart *multiPart, JsonCallback callback);
    /** Authenticated GET of raw bytes; `data` is the body as received, for every status. */
    void getBinary(const QString &path, BinaryCallback callback,
                   const QUrlQuery &query = QUrlQuery());
    /**
     * An authenticated JSON request ("GET", "POST", "PUT" or "DELETE") whose body, already
     * serialized, is sent as it is, and whose reply body is handed over unparsed, for a
     * caller that writes and reads large bodies on a thread of its own. Refreshes and sends
     * again after a 401 as the JSON operations do.
     */
    void sendRaw(const QString &method, const QString &path, const QByteArray &body,
                 RawCallback callback, const QUrlQuery &query = QUrlQuery());

    /** Builds the URL and body, settles the token, and sends (method "GET", "POST", "PUT", "PATCH"
     * or "DELETE"). */
    void sendRequest(const QString &method, const QString &path, const QJsonObject &body,
                     JsonCallback callback, const QUrlQuery &query, bool authenticated);
    /** Sends one request with the given token (none when empty); a 401 is refreshed and resent once
     * when `retryAllowed`. */
    void executeRequest(const QString &method, const QUrl &url, const QByteArray &body,
                        const QString &token, JsonCallback callback, bool retryAllowed);

    /**
     * The base URL with `path` appended to its path, as sent: percent-escapes
     * in `path` (an id encoded as one segment) are kept, anything else a path
     * may not hold is escaped. A non-empty query replaces the base URL's.
     */
    QUrl resolveUrl(const QString &path, const QUrlQuery &query = QUrlQuery()) const;

Q_SIGNALS:
    /** A token refresh that a request needed has failed. */
    void authenticationRequired();
    /** A reply ended with a transport error and no HTTP status. */
    void networkError(const QString &message);

private:
    void prepare(QNetworkRequest &request, const QString &token) const;
    /** Settles the token and sends, as sendRequest() does, reporting the raw reply. */
    void sendAuthenticated(const QString &method, const QUrl &url, const QByteArray &body,
                           const RawCallback &callback);
    void executeRaw(const QString &method, const QUrl &url, const QByteArray &body,
                    const QString &token, const RawCallback &callback, bool retryAllowed);
    /** Reads the reply as it comes, within the deadline and the size limit. */
    ReplyReader *watch(QNetworkReply *reply);
    void onRawReply(QNetworkReply *reply, ReplyReader *reader, const QString &method,
                    const QUrl &url, const QByteArray &body, const QString &token,
                    const RawCallback &callback, bool retryAllowed);
    /** A raw completion that hands a JSON completion its parsed outcome. */
    RawCallback jsonOutcome(JsonCallback callback);
    void sendMultipart(const QUrl &url, QHttpMultiPart *multiPart, const JsonCallback &callback);
    void sendBinary(const QUrl &url, const BinaryCallback &callback, bool isResend);
    void onBinaryReply(QNetworkReply *reply, ReplyReader *reader, const QUrl &url,
                       const BinaryCallback &callback, bool isResend);

    QNetworkAccessManager *m_network = nullptr;
    TokenManager *m_tokenManager = nullptr;
    QUrl m_baseUrl;
    QString m_appId;
    QString m_appVersion;
    QString m_platform;
    int m_transferTimeoutMs = DefaultTransferTimeoutMs;
    int m_requestDeadlineMs = DefaultRequestDeadlineMs;
    qint64 m_maxReplyBytes = DefaultMaxReplyBytes;
};

} // namespace ZentAccount
