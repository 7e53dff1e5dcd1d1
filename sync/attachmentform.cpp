// SPDX-License-Identifier: MIT
#include "sync/attachmentform.h"

#include <QHttpMultiPart>
#include <QHttpPart>
#include <QNetworkRequest>

namespace {

QHttpPart textPart(const char *name, const QString &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"") + name + '"');
    part.setBody(value.toUtf8());
    return part;
}

} // namespace

QHttpMultiPart *AttachmentForm::create(const Attachment &attachment, const QByteArray &bytes)
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(textPart("note_id", attachment.noteId));
    form->append(textPart("id", attachment.id));

    QHttpPart file;
    const QString mimeType = attachment.mimeType.isEmpty()
                                 ? QStringLiteral("application/octet-stream")
                                 : attachment.mimeType;
    file.setHeader(QNetworkRequest::ContentTypeHeader, mimeType.toUtf8());
    file.setHeader(QNetworkRequest::ContentDispositionHeader, fileDisposition(attachment.filename));
    file.setBody(bytes);
    form->append(file);
    return form;
}

QByteArray AttachmentForm::fileDisposition(const QString &fileName)
{
    QString quoted;
    quoted.reserve(fileName.size());
    for (const QChar c : fileName) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QByteArray("form-data; name=\"file\"; filename=\"") + quoted.toUtf8() + '"';
}
