// SPDX-License-Identifier: MIT
#pragma once

#include "storage/syncstatus.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

/**
 * One attached file: a row of table `attachments`. Its bytes lie in the attachments
 * folder in a file named by the id (AttachmentRepository).
 */
struct Attachment
{
    QString id;
    QString noteId;
    QString filename; ///< the name of the file as the user attached it
    QString mimeType;
    qint64 sizeBytes = 0;
    QDateTime createdAt;
    SyncStatus syncStatus = SyncStatus::Pending;

    /// The MIME type begins with "image/".
    bool isImage() const { return mimeType.startsWith(QLatin1String("image/")); }
};

Q_DECLARE_METATYPE(Attachment)
