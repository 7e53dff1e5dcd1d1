// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

namespace ZentUpdate {

/** How long a request of the update library may take before it counts as failed. */
inline constexpr int DefaultTransferTimeoutMs = 30000;

/** What the program tells the update library about itself and its release channel. */
struct Config
{
    /** Application id; goes into the User-Agent of every request. */
    QString appId;
    /** Release channel name; carried for the caller, not read by the library. */
    QString channel;
    /** The channel's folder on the release host, e.g. https://host/notes/stable/. */
    QUrl manifestBaseUrl;
    /** The running version, three decimal numbers joined by dots. */
    QString currentVersion;
    /**
     * The longest any request made from this configuration may take, from
     * sending it to the last byte of its answer, in milliseconds; zero or
     * less means DefaultTransferTimeoutMs.
     */
    int transferTimeoutMs = DefaultTransferTimeoutMs;
};

} // namespace ZentUpdate
