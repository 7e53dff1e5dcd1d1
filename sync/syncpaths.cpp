// SPDX-License-Identifier: MIT
#include "sync/syncpaths.h"

#include "storage/uuidgenerator.h"

#include <QUrl>

bool SyncPaths::isSafeId(const QString &id)
{
    return UuidGenerator::isUuid(id);
}

bool SyncPaths::isOneSegment(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..");
}

QString SyncPaths::segment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString SyncPaths::notebooks()
{
    return QStringLiteral("/notebooks");
}

QString SyncPaths::attachments()
{
    return QStringLiteral("/attachments");
}

QString SyncPaths::notebookPath(const QString &notebookId)
{
    if (!isSafeId(notebookId))
        return QString();
    return notebooks() + QLatin1Char('/') + segment(notebookId);
}

QString SyncPaths::attachmentPath(const QString &attachmentId)
{
    if (!isSafeId(attachmentId))
        return QString();
    return attachments() + QLatin1Char('/') + segment(attachmentId);
}
