// SPDX-License-Identifier: MIT
#include "noteexportfiles.h"

#include "note.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>

namespace {

// The limit applies to the name before its extension is added.
constexpr int MaximumNameLength = 50;

QString sanitizeFilename(const QString &name)
{
    static const QRegularExpression refused(QStringLiteral("[<>:\"/\\\\|?*]"));
    QString result = QString(name).remove(refused).trimmed();
    if (result.size() > MaximumNameLength)
        result = result.left(MaximumNameLength).trimmed();
    return result.isEmpty() ? QStringLiteral("note") : result;
}

// PlainText, and any value not listed, falls through to ".txt".
QString extensionFor(ExportService::Format format)
{
    switch (format) {
    case ExportService::Markdown:
        return QStringLiteral(".md");
    case ExportService::Html:
        return QStringLiteral(".html");
    case ExportService::Pdf:
        return QStringLiteral(".pdf");
    case ExportService::PlainText:
        break;
    }
    return QStringLiteral(".txt");
}

// Strings are looked up under the "NoteExportFiles" context, because this namespace has no tr() of
// its own.
QString translated(const char *text)
{
    return QCoreApplication::translate("NoteExportFiles", text);
}

// QSaveFile writes beside the target and replaces it only on commit(), so a short write or a
// failed commit leaves any file already at the path untouched.
NoteExportFiles::Result writeText(const QString &text, const QString &path)
{
    NoteExportFiles::Result result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        result.error = translated("Failed to write file: %1").arg(file.errorString());
        return result;
    }
    // The text is written as UTF-8; Text mode turns line ends into the platform's form.
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        result.error = translated("Failed to write file: %1").arg(file.errorString());
        return result;
    }
    result.ok = true;
    result.path = path;
    return result;
}

NoteExportFiles::Result writePdf(const QString &html, const QString &path)
{
    NoteExportFiles::Result result;
    // Printed beside the target first, so that a failed print leaves a file
    // already at the path as it was.
    const QString partial = path + QStringLiteral(".partial");
    // A leftover partial file from an earlier attempt is removed first, so that it cannot pass the
    // check below as fresh output.
    QFile::remove(partial);
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(partial);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QTextDocument document;
        document.setHtml(html);
        document.print(&printer);
    }
    // The printer reports no failure of its own: a file that is missing or
    // empty afterwards was not written.
    const QFileInfo printed(partial);
    // QFile::rename does not overwrite an existing file, so the target must be removed before the
    // partial file can take its name.
    if (!printed.exists() || printed.size() == 0 || (QFile::exists(path) && !QFile::remove(path)) ||
        !QFile::rename(partial, path)) {
        // On any failure the partial file is removed, so nothing is left beside the target.
        QFile::remove(partial);
        result.error = translated("Failed to write file: %1").arg(path);
        return result;
    }
    result.ok = true;
    result.path = path;
    return result;
}

} // namespace

namespace NoteExportFiles {

QString suggestFilename(const Note &note, ExportService::Format format, bool includeAttachments)
{
    QString title = note.title();
    // An untitled note with the id "abcdef1234" is proposed as "note-abcdef12" plus the extension.
    if (title.isEmpty())
        title = QStringLiteral("note-%1").arg(note.id.left(8));
    // With attachments the extension is always ".zip", whatever the format.
    return sanitizeFilename(title) +
           (includeAttachments ? QStringLiteral(".zip") : extensionFor(format));
}

Result exportNote(const Note &note, const QString &path, ExportService::Format format,
                  bool includeAttachments, const AttachmentRepository *attachments)
{
    // The repository is not needed, since bundling is refused before any file is written.
    Q_UNUSED(attachments)
    if (includeAttachments) {
        Result refused;
        refused.error = translated("Attachments cannot be bundled with an export.");
        return refused;
    }
    // For Pdf the converted body is laid out as HTML by writePdf; every other format is written as
    // the converted text.
    const QString text = ExportService::convertBody(note.body, format);
    if (format == ExportService::Pdf)
        return writePdf(text, path);
    return writeText(text, path);
}

} // namespace NoteExportFiles
