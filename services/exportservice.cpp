// SPDX-License-Identifier: MIT
#include "exportservice.h"

#include "archiveprogram.h"
#include "attachmentrepository.h"
#include "bodytext.h"
#include "deltaconverter.h"
#include "deltaembed.h"
#include "filecommit.h"
#include "filesaver.h"
#include "htmltodelta.h"
#include "note.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int MaxNameLength = 50;
constexpr int ZipTimeoutMs = 60000;
const QString AttachmentsFolder = QStringLiteral("attachments");

QString sanitizeFilename(const QString &name)
{
    static const QRegularExpression refused(QStringLiteral("[<>:\"/\\\\|?*]"));
    QString cleaned = name;
    cleaned.remove(refused);
    cleaned = cleaned.trimmed();
    if (cleaned.size() > MaxNameLength) {
        // Cut between two characters as the user sees them: never inside an emoji or
        // a letter with its accents.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
        graphemes.setPosition(MaxNameLength);
        if (!graphemes.isAtBoundary())
            graphemes.toPreviousBoundary();
        cleaned = cleaned.left(std::max<qsizetype>(graphemes.position(), 0)).trimmed();
    }
    return cleaned.isEmpty() ? QStringLiteral("note") : cleaned;
}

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

/// Writes the text as UTF-8 to `path` in one piece: on failure the path keeps what it had.
bool writeText(const QString &path, const QString &text, QString *errorText)
{
    return FileCommit::writeFile(path, text.toUtf8(), errorText);
}

/**
 * Prints the HTML to a PDF file at `path`. QPrinter reports no failure, so the file is
 * made in a folder of our own and counts only when it is there and begins as a PDF does;
 * only then is it put onto `path`.
 */
bool writePdf(const QString &path, const QString &html, QString *errorText)
{
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        *errorText = QStringLiteral("no temporary folder for the PDF");
        return false;
    }
    const QString printed = folder.filePath(QStringLiteral("note.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QTextDocument document;
        document.setHtml(HtmlToDelta::prepareForHtmlReader(html));
        document.print(&printer);
    }
    QFile result(printed);
    if (!result.open(QIODevice::ReadOnly) || !result.read(5).startsWith("%PDF-")) {
        *errorText = QStringLiteral("the PDF could not be created");
        return false;
    }
    result.close();
    return FileSaver::copy(printed, path, errorText);
}

/// Writes the converted body to `path` in `format`.
bool writeNoteFile(const QString &path, const QString &text, ExportService::Format format,
                   QString *errorText)
{
    if (format == ExportService::Pdf)
        return writePdf(path, text, errorText);
    return writeText(path, text, errorText);
}

// ---------------------------------------------------------------------------
// Export with attachments

/// One attachment shown in the note, as the bundle holds it.
struct BundledFile
{
    QString id;
    QString name; ///< its file name inside the bundle's attachments folder
};

/// A file name that stays one name inside the bundle, unique among `taken` (compared
/// without case, as some file systems do).
QString bundleName(const QString &filename, const QString &id, QSet<QString> *taken)
{
    QString name = filename;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed();
    if (name.isEmpty())
        name = id;

    const QFileInfo parts(name);
    const QString stem = parts.completeBaseName();
    const QString suffix = parts.suffix().isEmpty() ? QString() : QLatin1Char('.') + parts.suffix();
    QString unique = name;
    for (int counter = 2; taken->contains(unique.toLower()); ++counter)
        unique = QStringLiteral("%1 (%2)").arg(stem).arg(counter) + suffix;
    taken->insert(unique.toLower());
    return unique;
}

/// The attachments a bundle holds, as the note's operations are linked to them.
struct BundleFiles
{
    const AttachmentRepository *attachments = nullptr;
    QHash<QString, QString> names; ///< attachment id to name in the bundle
    QSet<QString> taken;
    QList<BundledFile> files; ///< in the order the body shows them, each once

    /// The attachment's name in the bundle, added on its first use.
    QString nameOf(const QString &address)
    {
        const QString id = DeltaEmbed::attachmentId(address);
        if (!names.contains(id)) {
            QString filename;
            if (attachments) {
                if (const std::optional<Attachment> record = attachments->getById(id))
                    filename = record->filename;
            }
            names.insert(id, bundleName(filename, id, &taken));
            files.append({id, names.value(id)});
        }
        return names.value(id);
    }
};

QString bundleTarget(const QString &name)
{
    return AttachmentsFolder + QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(name));
}

QJsonArray linkAttachments(const QJsonArray &ops, BundleFiles *bundle);

/// A table embed's text with the operations of its cells linked as the body's are.
QString linkTable(const QString &tableText, BundleFiles *bundle)
{
    const QJsonDocument document = QJsonDocument::fromJson(tableText.toUtf8());
    if (!document.isObject())
        return tableText;
    QJsonObject table = document.object();
    QJsonArray rows;
    for (const QJsonValue &row : table.value(QLatin1String("cells")).toArray()) {
        QJsonArray cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.isArray() ? QJsonValue(linkAttachments(cell.toArray(), bundle))
                                        : cell);
        rows.append(cells);
    }
    table.insert(QStringLiteral("cells"), rows);
    return QString::fromUtf8(QJsonDocument(table).toJson(QJsonDocument::Compact));
}

/**
 * The body's operations with every attachment replaced by a link to its file in the
 * bundle, named by the file, and every link to an attachment pointed at that file, also
 * inside tables; `bundle` receives the attachments.
 */
QJsonArray linkAttachments(const QJsonArray &ops, BundleFiles *bundle)
{
    QJsonArray linked;
    for (const QJsonValue &value : ops) {
        QJsonObject op = value.toObject();
        const QJsonObject embed = op.value(QLatin1String("insert")).toObject();
        const QString address = embed.value(DeltaEmbed::AttachmentKey).toString();
        if (!address.isEmpty()) {
            const QString name = bundle->nameOf(address);
            linked.append(QJsonObject{
                {QStringLiteral("insert"), name},
                {QStringLiteral("attributes"),
                 QJsonObject{{QStringLiteral("link"), bundleTarget(name)}}},
            });
            continue;
        }
        const QJsonValue table = embed.value(DeltaEmbed::TableKey);
        if (table.isString()) {
            op.insert(QStringLiteral("insert"),
                      QJsonObject{{DeltaEmbed::TableKey, linkTable(table.toString(), bundle)}});
            linked.append(op);
            continue;
        }
        QJsonObject attributes = op.value(QLatin1String("attributes")).toObject();
        const QString link = attributes.value(QLatin1String("link")).toString();
        if (DeltaEmbed::isAttachmentAddress(link)) {
            attributes.insert(QStringLiteral("link"), bundleTarget(bundle->nameOf(link)));
            op.insert(QStringLiteral("attributes"), attributes);
            linked.append(op);
            continue;
        }
        linked.append(value);
    }
    return linked;
}

QString convertOps(const QJsonArray &ops, ExportService::Format format)
{
    switch (format) {
    case ExportService::Markdown:
        return DeltaConverter::toMarkdown(ops);
    case ExportService::Html:
    case ExportService::Pdf:
        return DeltaConverter::toHtml(ops);
    case ExportService::PlainText:
        break;
    }
    return DeltaConverter::toPlainText(ops);
}

/// The ZIP bundle of a note and the files of its attachments.
bool writeBundle(const Note &note, const QString &path, ExportService::Format format,
                 const AttachmentRepository *attachments, QString *errorText)
{
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        *errorText = QStringLiteral("no temporary folder for the archive");
        return false;
    }
    const QString content = folder.filePath(QStringLiteral("bundle"));
    const QString archive = folder.filePath(QStringLiteral("bundle.zip"));
    if (!QDir().mkpath(content + QLatin1Char('/') + AttachmentsFolder)) {
        *errorText = QStringLiteral("cannot create the archive's folders");
        return false;
    }

    QString text;
    BundleFiles bundle;
    bundle.attachments = attachments;
    if (const std::optional<QJsonArray> ops = BodyText::operations(note.body))
        text = convertOps(linkAttachments(*ops, &bundle), format);
    else
        text = ExportService::convertBody(note.body, format);
    const QList<BundledFile> &files = bundle.files;

    const QString noteFile =
        content + QLatin1Char('/') + ExportService::suggestFilename(note, format);
    if (!writeNoteFile(noteFile, text, format, errorText))
        return false;
    for (const BundledFile &file : std::as_const(files)) {
        const QString source = AttachmentRepository::filePath(file.id);
        if (source.isEmpty() ||
            !QFile::copy(source, content + QLatin1Char('/') + AttachmentsFolder + QLatin1Char('/') +
                                     file.name)) {
            *errorText = QStringLiteral("the attachment \"%1\" cannot be read").arg(file.name);
            return false;
        }
    }

    *errorText = ArchiveProgram::zipFolder(content, archive, ZipTimeoutMs);
    return errorText->isEmpty() && FileSaver::copy(archive, path, errorText);
}

} // namespace

QString ExportService::suggestFilename(const Note &note, ExportService::Format format,
                                       bool includeAttachments)
{
    QString title = note.title();
    if (title.isEmpty())
        title = QStringLiteral("note-%1").arg(note.id.left(8));
    return sanitizeFilename(title) +
           (includeAttachments ? QStringLiteral(".zip") : extensionFor(format));
}

QString ExportService::convertBody(const QString &body, ExportService::Format format)
{
    if (body.isEmpty())
        return QString();

    const std::optional<QJsonArray> ops = BodyText::operations(body);
    if (!ops)
        return body;
    return convertOps(*ops, format);
}

ExportResult ExportService::exportNote(const Note &note, const QString &path,
                                       ExportService::Format format, bool includeAttachments,
                                       const AttachmentRepository *attachments)
{
    ExportResult result;
    QString errorText;
    const bool written =
        includeAttachments
            ? writeBundle(note, path, format, attachments, &errorText)
            : writeNoteFile(path, convertBody(note.body, format), format, &errorText);
    if (!written) {
        result.error = QStringLiteral("Failed to write file: %1").arg(errorText);
        return result;
    }
    result.ok = true;
    result.path = path;
    return result;
}
