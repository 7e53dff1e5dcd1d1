// SPDX-License-Identifier: MIT
#pragma once

#include "storage/attachment.h"

#include <QByteArray>
#include <QString>

QT_BEGIN_NAMESPACE
class QHttpMultiPart;
class QIODevice;
QT_END_NAMESPACE

/**
 * The multipart form that uploads one attachment file to "/attachments": the parts
 * "note_id", "id" and "file", in that order.
 */
class AttachmentForm
{
public:
    /**
     * A new form without parent, its file part read from `file` (opened for reading) as the
     * form is sent, so that no file is ever read whole into memory; the form owns `file`.
     * The caller hands the form to ApiClient::postMultipart, which owns it from then on.
     */
    static QHttpMultiPart *create(const Attachment &attachment, QIODevice *file);

    /// The Content-Disposition of the file part, the file name a quoted string: a double
    /// quote or backslash is escaped with a backslash, line breaks are left out.
    static QByteArray fileDisposition(const QString &fileName);
};
