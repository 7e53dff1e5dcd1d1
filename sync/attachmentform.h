// SPDX-License-Identifier: MIT
#pragma once

#include "storage/attachment.h"

#include <QByteArray>
#include <QString>

QT_BEGIN_NAMESPACE
class QHttpMultiPart;
QT_END_NAMESPACE

/**
 * The multipart form that uploads one attachment file to "/attachments": the parts
 * "note_id", "id" and "file", in that order.
 */
class AttachmentForm
{
public:
    /// A new form without parent; the caller hands it to ApiClient::postMultipart, which
    /// owns it from then on.
    static QHttpMultiPart *create(const Attachment &attachment, const QByteArray &bytes);

    /// The Content-Disposition of the file part, the file name a quoted string: a double
    /// quote or backslash is escaped with a backslash, line breaks are left out.
    static QByteArray fileDisposition(const QString &fileName);
};
