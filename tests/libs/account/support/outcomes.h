// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/apiclient.h>

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>

#include <memory>

namespace AccountTest {

/**
 * What a completion received. Held by a shared pointer, so that a completion
 * arriving after the test function has returned writes into live memory.
 */
struct JsonOutcome
{
    int calls = 0;
    bool ok = false;
    int status = -1;
    QJsonObject body;
};

struct BinaryOutcome
{
    int calls = 0;
    bool ok = false;
    int status = -1;
    QByteArray data;
};

struct RawOutcome
{
    int calls = 0;
    ZentAccount::ApiClient::RawReply reply;
};

inline ZentAccount::ApiClient::RawCallback capture(const std::shared_ptr<RawOutcome> &outcome)
{
    return [outcome](const ZentAccount::ApiClient::RawReply &reply) {
        ++outcome->calls;
        outcome->reply = reply;
    };
}

inline ZentAccount::ApiClient::JsonCallback capture(const std::shared_ptr<JsonOutcome> &outcome)
{
    return [outcome](bool ok, int status, const QJsonObject &body) {
        ++outcome->calls;
        outcome->ok = ok;
        outcome->status = status;
        outcome->body = body;
    };
}

inline ZentAccount::ApiClient::BinaryCallback capture(const std::shared_ptr<BinaryOutcome> &outcome)
{
    return [outcome](bool ok, int status, const QByteArray &data) {
        ++outcome->calls;
        outcome->ok = ok;
        outcome->status = status;
        outcome->data = data;
    };
}

/**
 * The requests of a client (or of every client below an object) still
 * waiting for their answers: each stays a live reply of its network manager
 * until it has ended, so none left means no answer is still to come.
 */
inline int openRequests(const QObject *client)
{
    return int(client->findChildren<QNetworkReply *>().size());
}

} // namespace AccountTest
