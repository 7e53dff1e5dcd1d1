// SPDX-License-Identifier: MIT
#include "sync/attachmentform.h"

#include <QHttpMultiPart>
#include <QHttpPart>
#include <QIODevice>
#include <QNetworkRequest>

namespace {

QHttpPart textPart(const char *name, const QString &value)
{
    QHttpPart part;
    // The name is written between quotes without escaping; here it is only given the fixed field
    // names below.
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"") + name + '"');
    part.setBody(value.toUtf8());
    return part;
}

} // namespace

QHttpMultiPart *AttachmentForm::create(const Attachment &attachment, QIODevice *file)
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Reparenting makes the form delete the file along with itself, so the file lives exactly as
    // long as the body it feeds.
    file->setParent(form);
    form->append(textPart("note_id", attachment.noteId));
    form->append(textPart("id", attachment.id));

    QHttpPart part;
    // An attachment without a MIME type is sent as generic binary data.
    const QString mimeType = attachment.mimeType.isEmpty()
                                 ? QStringLiteral("application/octet-stream")
                                 : attachment.mimeType;
    part.setHeader(QNetworkRequest::ContentTypeHeader, mimeType.toUtf8());
    part.setHeader(QNetworkRequest::ContentDispositionHeader, fileDisposition(attachment.filename));
    part.setBodyDevice(file);
    form->append(part);
    return form;
}

QByteArray AttachmentForm::fileDisposition(const QString &fileName)
{
    QString quoted;
    // This reserve is only a first size, because escapes can make the result longer than the name.
    quoted.reserve(fileName.size());
    // For example, the name a"b followed by CR LF and .txt becomes a\"b.txt. The quote gains a
    // backslash, the line breaks are dropped, and the header reads filename="a\"b.txt".
    for (const QChar c : fileName) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QByteArray("form-data; name=\"file\"; filename=\"") + quoted.toUtf8() + '"';
}
