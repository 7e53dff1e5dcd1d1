// SPDX-License-Identifier: MIT
#include "services/exportservice.h"

#include "document/attachmentrenderer.h"
#include "document/converters/deltaconverter.h"
#include "document/deltaembed.h"
#include "document/deltaserializer.h"
#include "services/archiveprogram.h"
#include "services/filesaver.h"
#include "services/noteprintdocument.h"
#include "storage/attachmentrepository.h"
#include "storage/bodytext.h"
#include "storage/filecommit.h"
#include "storage/note.h"
#include "storage/storefiles.h"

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
#include <functional>
#include <memory>
#include <optional>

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
 * Prints the note's body to a PDF file at `path` as the print preview shows it, under
 * the note's title. QPrinter reports no failure, so the file is made in a folder of our
 * own and counts only when it is there and begins as a PDF does; only then is it put
 * onto `path`.
 */
bool writePdf(const QString &path, const Note &note, const AttachmentRepository *attachments,
              QString *errorText)
{
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        *errorText = QStringLiteral("no temporary folder for the PDF");
        return false;
    }
    const QString printed = folder.filePath(QStringLiteral("note.pdf"));
    bool painted = false;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setDocName(note.title());
        AttachmentRenderer renderer(attachments);
        const std::unique_ptr<QTextDocument> document(
            NotePrintDocument::build(note.body, &renderer, nullptr));
        painted = NotePrintDocument::print(document.get(), &printer);
    }
    QFile result(printed);
    if (!painted || !result.open(QIODevice::ReadOnly) || !result.read(5).startsWith("%PDF-")) {
        *errorText = QStringLiteral("the PDF could not be created");
        return false;
    }
    result.close();
    return FileSaver::copy(printed, path, errorText);
}

/**
 * An attachment in an HTML file of its own: a picture is held in the file (a data
 * address), any other file is named.
 */
QString embeddedAttachmentHtml(const QString &address, const AttachmentRepository *attachments)
{
    const QString id = DeltaEmbed::attachmentId(address);
    const std::optional<Attachment> record =
        attachments ? attachments->getById(id) : std::optional<Attachment>();
    if (record && record->isImage()) {
        const QByteArray bytes = attachments->loadFile(id);
        if (!bytes.isEmpty()) {
            return QLatin1String("<img src=\"data:") + record->mimeType.toHtmlEscaped() +
                   QLatin1String(";base64,") + QString::fromLatin1(bytes.toBase64()) +
                   QLatin1String("\" alt=\"") + record->filename.toHtmlEscaped() +
                   QLatin1String("\">");
        }
    }
    const QString name =
        record && !record->filename.isEmpty() ? record->filename : QStringLiteral("Attachment");
    return QLatin1String("<span class=\"attachment\">&#128206; ") + name.toHtmlEscaped() +
           QLatin1String("</span>");
}

/// The name an attachment is shown by in a file of its own, as the HTML export shows a
/// file: its file's name.
QString attachmentName(const QString &address, const AttachmentRepository *attachments)
{
    const std::optional<Attachment> record =
        attachments ? attachments->getById(DeltaEmbed::attachmentId(address))
                    : std::optional<Attachment>();
    return record && !record->filename.isEmpty() ? record->filename : QStringLiteral("Attachment");
}

/// A table embed's text with the operations of each of its cells made anew by `cellOps`.
QString mapTableCells(const QString &tableText,
                      const std::function<QJsonArray(const QJsonArray &)> &cellOps)
{
    const QJsonDocument document = QJsonDocument::fromJson(tableText.toUtf8());
    if (!document.isObject())
        return tableText;
    QJsonObject table = document.object();
    QJsonArray rows;
    for (const QJsonValue &row : table.value(QLatin1String("cells")).toArray()) {
        QJsonArray cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.isArray() ? QJsonValue(cellOps(cell.toArray())) : cell);
        rows.append(cells);
    }
    table.insert(QStringLiteral("cells"), rows);
    return QString::fromUtf8(QJsonDocument(table).toJson(QJsonDocument::Compact));
}

/**
 * The body's operations with every attachment written as its file's name, and every link
 * to an attachment leading to that name, as the HTML export names a file: a Markdown file
 * of its own cannot show the attachment, and its address opens in no other program.
 */
QJsonArray nameAttachments(const QJsonArray &ops, const AttachmentRepository *attachments)
{
    QJsonArray named;
    for (const QJsonValue &value : ops) {
        QJsonObject op = value.toObject();
        const QJsonObject embed = op.value(QLatin1String("insert")).toObject();
        const QString address = embed.value(DeltaEmbed::AttachmentKey).toString();
        if (!address.isEmpty()) {
            named.append(
                QJsonObject{{QStringLiteral("insert"), attachmentName(address, attachments)}});
            continue;
        }
        const QJsonValue table = embed.value(DeltaEmbed::TableKey);
        if (table.isString()) {
            const auto cellOps = [attachments](const QJsonArray &cell) {
                return nameAttachments(cell, attachments);
            };
            op.insert(
                QStringLiteral("insert"),
                QJsonObject{{DeltaEmbed::TableKey, mapTableCells(table.toString(), cellOps)}});
            named.append(op);
            continue;
        }
        QJsonObject attributes = op.value(QLatin1String("attributes")).toObject();
        const QString link = attributes.value(QLatin1String("link")).toString();
        if (DeltaEmbed::isAttachmentAddress(link)) {
            attributes.insert(QStringLiteral("link"), attachmentName(link, attachments));
            op.insert(QStringLiteral("attributes"), attributes);
            named.append(op);
            continue;
        }
        named.append(value);
    }
    return named;
}

/**
 * The body's operations for the clipboard: a picture stays a picture at its address, which
 * a note it is pasted into shows; any other file becomes a link to its address named by its
 * file, where it would be a picture of nothing.
 */
QJsonArray linkFiles(const QJsonArray &ops, const AttachmentRepository *attachments)
{
    QJsonArray linked;
    for (const QJsonValue &value : ops) {
        const QString address = value.toObject()
                                    .value(QLatin1String("insert"))
                                    .toObject()
                                    .value(DeltaEmbed::AttachmentKey)
                                    .toString();
        const std::optional<Attachment> record =
            attachments && !address.isEmpty()
                ? attachments->getById(DeltaEmbed::attachmentId(address))
                : std::optional<Attachment>();
        if (address.isEmpty() || (record && record->isImage())) {
            linked.append(value);
            continue;
        }
        linked.append(QJsonObject{
            {QStringLiteral("insert"), attachmentName(address, attachments)},
            {QStringLiteral("attributes"),
             QJsonObject{{QStringLiteral("link"), DeltaEmbed::attachmentAddress(address)}}},
        });
    }
    return linked;
}

QString convertOps(const QJsonArray &ops, ExportService::Format format,
                   const QString &title = QString(),
                   const DeltaConverter::AttachmentHtml &attachmentHtml = {})
{
    switch (format) {
    case ExportService::Markdown:
        return DeltaConverter::toMarkdown(ops);
    case ExportService::Html:
    case ExportService::Pdf:
        return DeltaConverter::toHtml(ops, title, attachmentHtml);
    case ExportService::PlainText:
        break;
    }
    return DeltaConverter::toPlainText(ops);
}

/**
 * Writes the note to `path` in `format`: a PDF as printed, the text formats from
 * `ops` (the body's operations, or nothing for a body that is not Delta JSON, which
 * is written as it is), HTML under the note's title with `attachmentHtml` writing
 * its attachments.
 */
bool writeNoteFile(const QString &path, const Note &note, const std::optional<QJsonArray> &ops,
                   ExportService::Format format, const AttachmentRepository *attachments,
                   const DeltaConverter::AttachmentHtml &attachmentHtml, QString *errorText)
{
    if (format == ExportService::Pdf)
        return writePdf(path, note, attachments, errorText);
    const QString text = note.body.isEmpty() || !ops
                             ? ExportService::convertBody(note.body, format)
                             : convertOps(*ops, format, note.title(), attachmentHtml);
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
    /// A PDF draws its attachments itself: only links to them are pointed at the files.
    bool keepEmbeds = false;
    QHash<QString, QString> names; ///< attachment id to name in the bundle
    QSet<QString> images;          ///< the ids of the pictures among them
    QSet<QString> taken;
    QList<BundledFile> files; ///< in the order the body shows them, each once

    /// The attachment's name in the bundle, added on its first use.
    QString nameOf(const QString &address)
    {
        const QString id = DeltaEmbed::attachmentId(address);
        if (!names.contains(id)) {
            QString filename;
            if (attachments) {
                if (const std::optional<Attachment> record = attachments->getById(id)) {
                    filename = record->filename;
                    if (record->isImage())
                        images.insert(id);
                }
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
            if (bundle->keepEmbeds) {
                linked.append(value);
                continue;
            }
            if (bundle->images.contains(DeltaEmbed::attachmentId(address))) {
                // A picture stays a picture, shown from its file beside the note.
                linked.append(
                    QJsonObject{{QStringLiteral("insert"),
                                 QJsonObject{{DeltaEmbed::ImageKey, bundleTarget(name)}}}});
                continue;
            }
            linked.append(QJsonObject{
                {QStringLiteral("insert"), name},
                {QStringLiteral("attributes"),
                 QJsonObject{{QStringLiteral("link"), bundleTarget(name)}}},
            });
            continue;
        }
        const QJsonValue table = embed.value(DeltaEmbed::TableKey);
        if (table.isString()) {
            const auto cellOps = [bundle](const QJsonArray &cell) {
                return linkAttachments(cell, bundle);
            };
            op.insert(
                QStringLiteral("insert"),
                QJsonObject{{DeltaEmbed::TableKey, mapTableCells(table.toString(), cellOps)}});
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

    // The files go beside the note; the note shows them from there. A PDF holds its
    // pictures and file chips itself, and only its links lead to the files.
    BundleFiles bundle;
    bundle.attachments = attachments;
    bundle.keepEmbeds = format == ExportService::Pdf;
    Note linkedNote = note;
    std::optional<QJsonArray> ops = BodyText::operations(note.body);
    if (ops) {
        ops = linkAttachments(*ops, &bundle);
        linkedNote.body = DeltaSerializer::toJsonText(QJsonDocument(*ops));
    }
    const QList<BundledFile> &files = bundle.files;

    const QString noteFile =
        content + QLatin1Char('/') + ExportService::suggestFilename(note, format);
    if (!writeNoteFile(noteFile, linkedNote, ops, format, attachments, {}, errorText))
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

QString ExportService::clipboardText(const Note &note, ExportService::Format format,
                                     const AttachmentRepository *attachments)
{
    const std::optional<QJsonArray> ops = BodyText::operations(note.body);
    if (note.body.isEmpty() || !ops)
        return convertBody(note.body, format);
    return convertOps(linkFiles(*ops, attachments), format, note.title());
}

ExportResult ExportService::exportNote(const Note &note, const QString &path,
                                       ExportService::Format format, bool includeAttachments,
                                       const AttachmentRepository *attachments)
{
    ExportResult result;
    if (StoreFiles::holds(path)) {
        result.error =
            QStringLiteral("Failed to write file: %1").arg(StoreFiles::refusedTarget(path));
        return result;
    }
    QString errorText;
    const auto embedded = [attachments](const QString &address) {
        return embeddedAttachmentHtml(address, attachments);
    };
    std::optional<QJsonArray> ops = BodyText::operations(note.body);
    if (ops && format == ExportService::Markdown && !includeAttachments)
        ops = nameAttachments(*ops, attachments);
    const bool written =
        includeAttachments
            ? writeBundle(note, path, format, attachments, &errorText)
            : writeNoteFile(path, note, ops, format, attachments, embedded, &errorText);
    if (!written) {
        result.error = QStringLiteral("Failed to write file: %1").arg(errorText);
        return result;
    }
    result.ok = true;
    result.path = path;
    return result;
}
