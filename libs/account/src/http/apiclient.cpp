// SPDX-License-Identifier: MIT
#include <ZentAccount/apiclient.h>

#include "common/logging.h"
#include "http/replyreader.h"

#include <ZentAccount/tokenmanager.h>

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <functional>

namespace ZentAccount {

namespace {

// Only these five method names are accepted. sendRequest and sendRaw check here, so an unknown
// name fails before any token refresh or network work.
bool isKnownMethod(const QString &method)
{
    return method == QLatin1String("GET") || method == QLatin1String("POST") ||
           method == QLatin1String("PUT") || method == QLatin1String("PATCH") ||
           method == QLatin1String("DELETE");
}

// Any 2xx status counts as success. A 0 (no answer), a 3xx, a 4xx and a 5xx do not.
bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

int httpStatus(const QNetworkReply *reply)
{
    // This gives 0 when the reply carries no HTTP status, such as a connection that never got an
    // answer. The callers read 0 together with a network error as "no answer".
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The reply's top-level object; anything else (empty, not JSON, an array or a
// scalar) gives an empty object.
QJsonObject bodyObject(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // fromJson returns a null document on a parse error, which is not an object, so malformed
    // bytes also give an empty object.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? document.object() : QJsonObject();
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// A "%" that starts no escape is a literal percent sign. Encoding it here keeps
// QUrl from taking the whole path as unencoded text, which would encode the
// escapes of the base path and of pre-encoded segments a second time.
QString escapeStrayPercent(const QString &path)
{
    QString result;
    result.reserve(path.size());
    // A "%" is kept as an escape only when two hex digits follow it. In "%41" the "%" at 0 has 0+2
    // < 3 and hex digits, so it is kept; in "a%4" the "%" at 1 has 1+2 < 3 false, so the result is
    // "a%254".
    for (int i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        const bool isEscape = c == QLatin1Char('%') && i + 2 < path.size() &&
                              isHexDigit(path.at(i + 1)) && isHexDigit(path.at(i + 2));
        result += (c == QLatin1Char('%') && !isEscape) ? QStringLiteral("%25") : QString(c);
    }
    return result;
}

// Refreshes the access token, then runs `resend`. When the refresh fails, `failed` (when
// given) runs first. A sign-in service that gave no answer ends nothing: the session
// stands, and `unreachable` tells the caller as a request that got no answer would. Any
// other failure needs a new sign-in: the client reports authenticationRequired and
// `refused` tells the caller (a 401). Nothing runs once the client is gone.
void refreshThenResend(ApiClient *client, TokenManager *tokenManager, std::function<void()> refused,
                       std::function<void()> unreachable, std::function<void()> resend,
                       std::function<void()> failed = {})
{
    // A weak handle to the client: the completion checks it first, so a client destroyed while the
    // refresh was running gets no resend and no callbacks.
    QPointer<ApiClient> self(client);
    auto done = [self, refused = std::move(refused), unreachable = std::move(unreachable),
                 resend = std::move(resend),
                 failed = std::move(failed)](TokenManager::RefreshResult result) {
        if (!self)
            return;
        // On a successful refresh only resend runs; failed, unreachable and refused are all
        // skipped.
        if (result == TokenManager::RefreshResult::Refreshed) {
            resend();
            return;
        }
        // failed runs before either unreachable or refused, so the warning it logs precedes the
        // caller's failure callback.
        if (failed)
            failed();
        // An unreachable sign-in service leaves the session alone: authenticationRequired is not
        // emitted and the caller sees "no answer" instead of 401.
        if (result == TokenManager::RefreshResult::Unreachable) {
            if (unreachable)
                unreachable();
            return;
        }
        Q_EMIT self->authenticationRequired();
        if (refused)
            refused();
    };
    // With no token manager there is nothing to refresh, so the request is handled at once,
    // synchronously, as a failed refresh. That means authenticationRequired is emitted and the
    // caller is refused.
    if (tokenManager)
        tokenManager->refreshWithResult(std::move(done));
    else
        done(TokenManager::RefreshResult::Failed);
}

// Builds the caller-facing 401 for JSON and binary callbacks, which share the (bool, int, body)
// call shape. A null callback makes the result a no-op.
template<typename Callback>
std::function<void()> unauthorized(const Callback &callback)
{
    return [callback] {
        if (callback)
            callback(false, 401, {});
    };
}

// Status 0 with an empty body is the same shape a request that never got an answer delivers, so
// callers need no separate case for an unreachable sign-in service.
template<typename Callback>
std::function<void()> unanswered(const Callback &callback)
{
    return [callback] {
        if (callback)
            callback(false, 0, {});
    };
}

// Only the status is set to 401; the other fields keep RawReply's defaults.
std::function<void()> unauthorizedRaw(const ApiClient::RawCallback &callback)
{
    return [callback] {
        if (!callback)
            return;
        ApiClient::RawReply reply;
        reply.status = 401;
        callback(reply);
    };
}

// This is marked as a network failure, so jsonOutcome turns it into (false, 0, {}) and emits
// networkError with this text.
std::function<void()> unansweredRaw(const ApiClient::RawCallback &callback)
{
    return [callback] {
        if (!callback)
            return;
        ApiClient::RawReply reply;
        reply.failure = ApiClient::RawReply::Failure::Network;
        reply.error = QStringLiteral("the sign-in service could not be reached to renew the "
                                     "session");
        callback(reply);
    };
}

// The outcome of a failure that has no answer to report.
ApiClient::RawReply failureOf(ReplyReader *reader, const QNetworkReply *reply)
{
    ApiClient::RawReply outcome;
    // A null reader is treated as "no reader failure", which falls through to the network case.
    // Only the Deadline and TooLarge branches dereference the reader, and those need a non-null
    // one.
    switch (reader ? reader->failure() : ReplyReader::Failure::None) {
    case ReplyReader::Failure::Deadline:
        outcome.failure = ApiClient::RawReply::Failure::Deadline;
        outcome.error = reader->failureText();
        break;
    case ReplyReader::Failure::TooLarge:
        outcome.failure = ApiClient::RawReply::Failure::TooLarge;
        outcome.error = reader->failureText();
        break;
    case ReplyReader::Failure::None:
        outcome.failure = ApiClient::RawReply::Failure::Network;
        // With no reply object, the fixed text "no answer" stands in for the reply's error string.
        outcome.error = reply ? reply->errorString() : QStringLiteral("no answer");
        break;
    }
    return outcome;
}

} // namespace

// The network access manager is a child of this client. The token manager is not owned here and
// may be null; the code checks it before use.
ApiClient::ApiClient(TokenManager *tokenManager, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_tokenManager(tokenManager)
{}

ApiClient::~ApiClient() = default;

void ApiClient::setBaseUrl(const QUrl &url)
{
    m_baseUrl = url;
}

void ApiClient::setAppInfo(const QString &appId, const QString &appVersion, const QString &platform)
{
    m_appId = appId;
    m_appVersion = appVersion;
    m_platform = platform;
}

// The authenticated variants pass true, so a bearer token is attached and an answered 401 may lead
// to one refresh and resend.
void ApiClient::get(const QString &path, JsonCallback callback, const QUrlQuery &query)
{
    sendRequest(QStringLiteral("GET"), path, {}, std::move(callback), query, true);
}

// Unauthenticated requests go out with no token and with retryAllowed false, so a 401 reaches the
// callback unchanged.
void ApiClient::getUnauthenticated(const QString &path, JsonCallback callback,
                                   const QUrlQuery &query)
{
    sendRequest(QStringLiteral("GET"), path, {}, std::move(callback), query, false);
}

void ApiClient::post(const QString &path, const QJsonObject &body, JsonCallback callback)
{
    sendRequest(QStringLiteral("POST"), path, body, std::move(callback), {}, true);
}

void ApiClient::postUnauthenticated(const QString &path, const QJsonObject &body,
                                    JsonCallback callback)
{
    sendRequest(QStringLiteral("POST"), path, body, std::move(callback), {}, false);
}

void ApiClient::put(const QString &path, const QJsonObject &body, JsonCallback callback)
{
    sendRequest(QStringLiteral("PUT"), path, body, std::move(callback), {}, true);
}

void ApiClient::patch(const QString &path, const QJsonObject &body, JsonCallback callback)
{
    sendRequest(QStringLiteral("PATCH"), path, body, std::move(callback), {}, true);
}

// DELETE carries no body, because sendRequest gets an empty object and sends that as an empty byte
// array.
void ApiClient::del(const QString &path, JsonCallback callback)
{
    sendRequest(QStringLiteral("DELETE"), path, {}, std::move(callback), {}, true);
}

// The base path is taken fully encoded so that its escapes survive, and the escaped path is
// appended directly after it. Base "/api/v1/realms/r" with "/users" gives
// "/api/v1/realms/r/users", but with "users" it gives "/api/v1/realms/rusers".
QUrl ApiClient::resolveUrl(const QString &path, const QUrlQuery &query) const
{
    // Joined as they are: no slash is added or removed.
    QUrl url = m_baseUrl;
    url.setPath(m_baseUrl.path(QUrl::FullyEncoded) + escapeStrayPercent(path), QUrl::TolerantMode);
    // An empty query keeps any query already on the base URL; a non-empty one replaces it.
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

void ApiClient::sendRequest(const QString &method, const QString &path, const QJsonObject &body,
                            JsonCallback callback, const QUrlQuery &query, bool authenticated)
{
    // An unknown method gets (false, 0, {}) synchronously, within this call and not from the event
    // loop, and no networkError is emitted.
    if (!isKnownMethod(method)) {
        if (callback)
            callback(false, 0, {});
        return;
    }

    const QUrl url = resolveUrl(path, query);
    // An empty object goes out as an empty body, not as "{}".
    const QByteArray bytes =
        body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);

    // Unauthenticated requests bypass the token manager entirely: no refresh beforehand, no
    // Authorization header, and no retry on 401.
    if (!authenticated) {
        executeRaw(method, url, bytes, QString(), jsonOutcome(std::move(callback)), false);
        return;
    }
    sendAuthenticated(method, url, bytes, jsonOutcome(std::move(callback)));
}

// Delivers the RawReply as it is, without JSON parsing and without emitting networkError. It
// always goes through sendAuthenticated.
void ApiClient::sendRaw(const QString &method, const QString &path, const QByteArray &body,
                        RawCallback callback, const QUrlQuery &query)
{
    // The refusal reuses the Network failure kind, with text naming the method, so callers handle
    // it like an unsent request.
    if (!isKnownMethod(method)) {
        if (callback) {
            RawReply refused;
            refused.failure = RawReply::Failure::Network;
            refused.error = QStringLiteral("unknown method %1").arg(method);
            callback(refused);
        }
        return;
    }
    sendAuthenticated(method, resolveUrl(path, query), body, callback);
}

void ApiClient::sendAuthenticated(const QString &method, const QUrl &url, const QByteArray &body,
                                  const RawCallback &callback)
{
    // When there is no token manager, or its token does not need a refresh, the request is sent
    // now. With a null manager the token is empty, so prepare adds no Authorization header.
    if (!m_tokenManager || !m_tokenManager->needsRefresh()) {
        const QString token = m_tokenManager ? m_tokenManager->accessToken() : QString();
        executeRaw(method, url, body, token, callback, true);
        return;
    }

    qCDebug(lcAccount) << "ApiClient: token needs refresh before" << method
                       << url.path(QUrl::FullyDecoded);
    // A token known to need a refresh is renewed before sending. The resend reads the token only
    // after the refresh and keeps retryAllowed true, so a 401 on it can still lead to one further
    // attempt in onRawReply.
    refreshThenResend(
        this, m_tokenManager, unauthorizedRaw(callback), unansweredRaw(callback),
        [this, method, url, body, callback] {
            executeRaw(method, url, body, m_tokenManager->accessToken(), callback, true);
        },
        [method, url] {
            qCWarning(lcAccount) << "ApiClient: token refresh failed for" << method
                                 << url.path(QUrl::FullyDecoded);
        });
}

// Adapts a raw completion to a JSON one. A failure with no answer emits networkError while the
// client exists and then gives (false, 0, {}). An answer gives ok, its status and its body as an
// object, so a 4xx error body still reaches the caller.
ApiClient::RawCallback ApiClient::jsonOutcome(JsonCallback callback)
{
    QPointer<ApiClient> self(this);
    return [self, callback = std::move(callback)](const RawReply &reply) {
        if (reply.failure != RawReply::Failure::None) {
            if (self)
                Q_EMIT self->networkError(reply.error);
            if (callback)
                callback(false, 0, {});
            return;
        }
        if (callback)
            callback(reply.ok, reply.status, bodyObject(reply.body));
    };
}

// Each app-info header is set only when its value is non-empty, and the Authorization header only
// when there is a token.
void ApiClient::prepare(QNetworkRequest &request, const QString &token) const
{
    if (!m_appId.isEmpty())
        request.setRawHeader("X-App-Id", m_appId.toUtf8());
    if (!m_appVersion.isEmpty())
        request.setRawHeader("X-App-Version", m_appVersion.toUtf8());
    if (!m_platform.isEmpty())
        request.setRawHeader("X-Platform", m_platform.toUtf8());
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // The bearer token must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    // A server that stops answering must not hold a request, or the token
    // refresh every authenticated request waits for, for good.
    request.setTransferTimeout(m_transferTimeoutMs);
}

// The JSON form of executeRaw: the same send path, with jsonOutcome adapting the completion.
void ApiClient::executeRequest(const QString &method, const QUrl &url, const QByteArray &body,
                               const QString &token, JsonCallback callback, bool retryAllowed)
{
    executeRaw(method, url, body, token, jsonOutcome(std::move(callback)), retryAllowed);
}

// The reader takes the reply as its QObject parent, so it is deleted together with the reply.
ReplyReader *ApiClient::watch(QNetworkReply *reply)
{
    return new ReplyReader(reply, m_maxReplyBytes, m_requestDeadlineMs);
}

void ApiClient::executeRaw(const QString &method, const QUrl &url, const QByteArray &body,
                           const QString &token, const RawCallback &callback, bool retryAllowed)
{
    QNetworkRequest request(url);
    // The JSON Content-Type is set on every request here, including GET and DELETE, which send no
    // body.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    prepare(request, token);

    QNetworkReply *reply = nullptr;
    if (method == QLatin1String("GET"))
        reply = m_network->get(request);
    else if (method == QLatin1String("POST"))
        reply = m_network->post(request, body);
    else if (method == QLatin1String("PUT"))
        reply = m_network->put(request, body);
    else if (method == QLatin1String("PATCH"))
        reply = m_network->sendCustomRequest(request, "PATCH", body);
    else if (method == QLatin1String("DELETE"))
        reply = m_network->deleteResource(request);

    // Covers a method matching none of the branches above, and a manager that returned no reply;
    // the callback hears of it synchronously.
    if (!reply) {
        if (callback) {
            RawReply failed;
            failed.failure = RawReply::Failure::Network;
            failed.error = QStringLiteral("the request could not be sent");
            callback(failed);
        }
        return;
    }
    // The reader is attached before control returns to the event loop, so its size and deadline
    // limits cover the whole transfer.
    ReplyReader *reader = watch(reply);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, reader, method, url, body, token, callback, retryAllowed] {
                onRawReply(reply, reader, method, url, body, token, callback, retryAllowed);
            });
}

void ApiClient::onRawReply(QNetworkReply *reply, ReplyReader *reader, const QString &method,
                           const QUrl &url, const QByteArray &body, const QString &token,
                           const RawCallback &callback, bool retryAllowed)
{
    // deleteLater, because this runs inside the reply's finished signal. The reader, as its child,
    // goes with it.
    reply->deleteLater();
    const int status = httpStatus(reply);

    // Only an answered 401 on a first attempt enters this retry. Every resend from here passes
    // retryAllowed false, so this path retries at most once.
    if (reader->failure() == ReplyReader::Failure::None && status == 401 && retryAllowed) {
        // Another request may have refreshed the token since this one left:
        // then resend with the new token instead of refreshing once more.
        const QString current = m_tokenManager ? m_tokenManager->accessToken() : QString();
        // Example: the request left with token A, and meanwhile another refresh stored B, so it is
        // resent with B without refreshing. If the current token is still A, or empty, a refresh
        // is needed.
        if (!current.isEmpty() && current != token) {
            executeRaw(method, url, body, current, callback, false);
            return;
        }
        refreshThenResend(this, m_tokenManager, unauthorizedRaw(callback), unansweredRaw(callback),
                          [this, method, url, body, callback] {
                              executeRaw(method, url, body, m_tokenManager->accessToken(), callback,
                                         false);
                          });
        return;
    }

    // An HTTP status counts as an answer even when the reply reports an error. A 404, for
    // instance, sets an error, but status 404 and its body are still delivered.
    if (reader->failure() == ReplyReader::Failure::None &&
        (reply->error() == QNetworkReply::NoError || status != 0)) {
        if (!callback)
            return;
        RawReply answered;
        answered.ok = isSuccess(status);
        answered.status = status;
        answered.body = reader->takeBody();
        callback(answered);
        return;
    }
    // This is reached on a reader cut-off, or on an error with no status at all.
    if (callback)
        callback(failureOf(reader, reply));
}

void ApiClient::postMultipart(const QString &path, QHttpMultiPart *multiPart, JsonCallback callback)
{
    // A null multipart fails synchronously with (false, 0, {}).
    if (!multiPart) {
        if (callback)
            callback(false, 0, {});
        return;
    }
    const QUrl url = resolveUrl(path);
    // There is no resend after sending: a 401 from the server goes straight to the callback, and
    // only a refresh known to be due happens beforehand.
    if (!m_tokenManager || !m_tokenManager->needsRefresh()) {
        sendMultipart(url, multiPart, callback);
        return;
    }
    // Held by the client while the refresh runs, so that it goes with the client.
    multiPart->setParent(this);
    // If the refresh does not succeed, failed deletes the multipart. On success, sendMultipart
    // hands it over to the reply.
    refreshThenResend(
        this, m_tokenManager, unauthorized(callback), unanswered(callback),
        [this, url, multiPart, callback] { sendMultipart(url, multiPart, callback); },
        [multiPart] { multiPart->deleteLater(); });
}

void ApiClient::sendMultipart(const QUrl &url, QHttpMultiPart *multiPart,
                              const JsonCallback &callback)
{
    // No Content-Type here: the multipart object brings its own, with the boundary.
    QNetworkRequest request(url);
    // The token is read at send time, so after a refresh it is the renewed one.
    prepare(request, m_tokenManager ? m_tokenManager->accessToken() : QString());
    QNetworkReply *reply = m_network->post(request, multiPart);
    if (!reply) {
        // With no reply, nothing else will free the multipart, so it is deleted here whether or
        // not this client is its parent.
        multiPart->deleteLater();
        if (callback)
            callback(false, 0, {});
        return;
    }
    // Reparented to the reply so that it lives until the upload ends and is freed together with
    // the reply.
    multiPart->setParent(reply);
    ReplyReader *reader = watch(reply);
    connect(reply, &QNetworkReply::finished, this, [reply, reader, callback] {
        reply->deleteLater();
        const int status = httpStatus(reply);
        if (!callback)
            return;
        // The answer test is the same as in onRawReply, but no networkError is emitted here, and a
        // failure gives only (false, 0, {}).
        if (reader->failure() == ReplyReader::Failure::None &&
            (reply->error() == QNetworkReply::NoError || status != 0))
            callback(isSuccess(status), status, bodyObject(reader->takeBody()));
        else
            callback(false, 0, {});
    });
}

// Fetches raw bytes instead of JSON, refreshing first when the token is known to need it. The
// first send is marked as not a resend, which allows one refresh on 401.
void ApiClient::getBinary(const QString &path, BinaryCallback callback, const QUrlQuery &query)
{
    const QUrl url = resolveUrl(path, query);
    if (!m_tokenManager || !m_tokenManager->needsRefresh()) {
        sendBinary(url, callback, false);
        return;
    }
    refreshThenResend(this, m_tokenManager, unauthorized(callback), unanswered(callback),
                      [this, url, callback] { sendBinary(url, callback, false); });
}

void ApiClient::sendBinary(const QUrl &url, const BinaryCallback &callback, bool isResend)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "*/*");
    const QString token = m_tokenManager ? m_tokenManager->accessToken() : QString();
    prepare(request, token);
    // After a refresh that left no token, the resend still carries an Authorization header holding
    // "Bearer " with nothing after it.
    if (isResend && token.isEmpty())
        request.setRawHeader("Authorization", "Bearer ");
    QNetworkReply *reply = m_network->get(request);
    if (!reply) {
        if (callback)
            callback(false, 0, {});
        return;
    }
    ReplyReader *reader = watch(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, reader, url, callback, isResend] {
        onBinaryReply(reply, reader, url, callback, isResend);
    });
}

void ApiClient::onBinaryReply(QNetworkReply *reply, ReplyReader *reader, const QUrl &url,
                              const BinaryCallback &callback, bool isResend)
{
    reply->deleteLater();
    const int status = httpStatus(reply);
    // Cut off at the deadline or the size limit: nothing of it is delivered.
    if (reader->failure() != ReplyReader::Failure::None) {
        // networkError is emitted only on the first attempt; a resend's cut-off reaches only the
        // callback.
        if (!isResend)
            Q_EMIT networkError(reader->failureText());
        if (callback)
            callback(false, 0, {});
        return;
    }
    // A resend delivers any status, including another 401, so a 401 after the refresh is reported
    // rather than refreshed again.
    const QByteArray data = reader->takeBody();

    if (isResend) {
        if (callback)
            callback(isSuccess(status), status, data);
        return;
    }
    // Unlike onRawReply, this does not check whether another request has already changed the
    // token: a 401 always triggers a refresh.
    if (status == 401) {
        refreshThenResend(this, m_tokenManager, unauthorized(callback), unanswered(callback),
                          [this, url, callback] { sendBinary(url, callback, true); });
        return;
    }
    if (reply->error() == QNetworkReply::NoError || status != 0) {
        if (callback)
            callback(isSuccess(status), status, data);
        return;
    }
    // Reached only with no HTTP status and a network error, the case where no answer arrived.
    Q_EMIT networkError(reply->errorString());
    if (callback)
        callback(false, 0, {});
}

} // namespace ZentAccount
