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
 * is emitted and the completion receives (false, 401, {}). Every transfer has
 * a time-out, and redirects are followed only within the same origin, so the
 * bearer token never reaches another host.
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

    /** Longest pause in a transfer before it is abandoned as a network failure. */
    static constexpr int DefaultTransferTimeoutMs = 30000;

    ApiClient(TokenManager *tokenManager, QObject *parent = nullptr);
    ~ApiClient() override;

    /** Every later request path is appended to this address. */
    void setBaseUrl(const QUrl &url);
    QUrl baseUrl() const { return m_baseUrl; }
    /** Identity headers "X-App-Id", "X-App-Version", "X-Platform"; an empty text sends none. */
    void setAppInfo(const QString &appId, const QString &appVersion, const QString &platform);
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }
    int transferTimeout() const { return m_transferTimeoutMs; }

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
    void onJsonReply(QNetworkReply *reply, const QString &method, const QUrl &url,
                     const QByteArray &body, const QString &token, const JsonCallback &callback,
                     bool retryAllowed);
    void sendMultipart(const QUrl &url, QHttpMultiPart *multiPart, const JsonCallback &callback);
    void sendBinary(const QUrl &url, const BinaryCallback &callback, bool isResend);
    void onBinaryReply(QNetworkReply *reply, const QUrl &url, const BinaryCallback &callback,
                       bool isResend);

    QNetworkAccessManager *m_network = nullptr;
    TokenManager *m_tokenManager = nullptr;
    QUrl m_baseUrl;
    QString m_appId;
    QString m_appVersion;
    QString m_platform;
    int m_transferTimeoutMs = DefaultTransferTimeoutMs;
};

} // namespace ZentAccount
