// SPDX-License-Identifier: MIT
#pragma once

#include "logging.h"

#include <ZentAccount/apiclient.h>

#include <QObject>
#include <QString>
#include <QTimer>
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

/**
 * Whether `value` can stand as one path segment. An empty text, "." and ".."
 * cannot: they would name the collection, or its parent, instead of an item.
 * No escape helps, because URL handling decodes "%2E" back to a dot and then
 * folds the dot segments away.
 */
inline bool isOneSegment(const QString &value)
{
    return !value.isEmpty() && value != QLatin1String(".") && value != QLatin1String("..");
}

/**
 * True when `value` can stand as one path segment. Otherwise the request is
 * not sent: `callback` (when given) receives (false, 0, {}) from the event
 * loop, as any failure would arrive, unless `context` is gone by then.
 */
inline bool acceptSegment(const QString &value, QObject *context, const char *operation,
                          const ApiClient::JsonCallback &callback)
{
    if (isOneSegment(value))
        return true;
    qCWarning(lcAccount).nospace()
        << operation << ": refused a path argument that is not one segment";
    if (callback)
        QTimer::singleShot(0, context, [callback] { callback(false, 0, {}); });
    return false;
}

} // namespace ZentAccount
