// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

namespace ZentAccount {

/**
 * `value` percent-encoded as one path segment: a "/" (or "?", "#", "%")
 * inside it cannot start a further segment or end the path.
 */
inline QString pathSegment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace ZentAccount
