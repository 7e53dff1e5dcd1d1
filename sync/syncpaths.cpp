// SPDX-License-Identifier: MIT
#include "sync/syncpaths.h"

#include "storage/uuidgenerator.h"

#include <QUrl>

bool SyncPaths::isItemId(const QString &id)
{
    return isOneSegment(id);
}

bool SyncPaths::isFileId(const QString &id)
{
    return UuidGenerator::isUuid(id);
}

QString SyncPaths::matchKey(const QString &id)
{
    // Only UUIDs are lower-cased, so "Abc" and "abc" stay two different ids, while a UUID written
    // in either case gives one key.
    return UuidGenerator::isUuid(id) ? id.toLower() : id;
}

QStringList SyncPaths::storedForms(const QString &id)
{
    // The id itself always comes first. For a UUID, removeDuplicates() drops any case form that
    // equals it, so a lower-case UUID gives two entries and a mixed-case one gives three.
    QStringList forms{id};
    if (UuidGenerator::isUuid(id)) {
        forms << id.toLower() << id.toUpper();
        forms.removeDuplicates();
    }
    return forms;
}

bool SyncPaths::isOneSegment(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..");
}

QString SyncPaths::segment(const QString &value)
{
    // toPercentEncoding() escapes everything but letters, digits and "-._~", including '/', '?'
    // and '#', so the result is plain ASCII. It leaves "." and ".." as they are, which is why
    // isOneSegment() refuses them.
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
    // An empty result lets a caller tell a refused id from a path.
    if (!isItemId(notebookId))
        return QString();
    return notebooks() + QLatin1Char('/') + segment(notebookId);
}

QString SyncPaths::attachmentPath(const QString &attachmentId)
{
    if (!isFileId(attachmentId))
        return QString();
    return attachments() + QLatin1Char('/') + segment(attachmentId);
}
