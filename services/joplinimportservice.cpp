// SPDX-License-Identifier: MIT
#include "services/joplinimportservice.h"

#include "document/deltaembed.h"
#include "services/archivelimits.h"
#include "services/bodyconversion.h"
#include "services/importrun.h"
#include "services/importwriter.h"
#include "services/tarreader.h"
#include "services/writebatch.h"
#include "storage/notebook.h"
#include "storage/notebookrepository.h"
#include "storage/notestore.h"
#include "storage/storefiles.h"
#include "storage/uuidgenerator.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

namespace {

// Joplin's item types.
constexpr int NoteType = 1;
constexpr int FolderType = 2;
constexpr int ResourceType = 4;
constexpr int HtmlMarkup = 2;

const QLatin1String MetadataMarker("\n\nid: ");

/// The metadata of one item of the archive, with the defaults of keys it lacks.
struct JoplinMeta
{
    QString id;
    QString title;
    QString parent_id;
    int type_ = 0;
    int markup_language = 1;
    QDateTime created_time;
    QDateTime updated_time;
    bool is_todo = false;
    int todo_completed = 0;
    QString mime;
    QString file_extension;
};

/// An item of the archive as read.
struct NoteItem
{
    JoplinMeta meta;
    QString body; ///< for a note, the cleaned body; empty for other items
};

/// Joplin writes times as ISO 8601 in UTC; older versions wrote milliseconds since the
/// epoch. A time without a zone is taken as UTC.
QDateTime parseJoplinTime(const QString &text)
{
    if (text.isEmpty())
        return QDateTime();
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (time.isValid()) {
        if (time.timeSpec() == Qt::LocalTime)
            time.setTimeSpec(Qt::UTC);
        return time;
    }
    bool isNumber = false;
    const qint64 milliseconds = text.toLongLong(&isNumber);
    if (isNumber && milliseconds > 0)
        return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
    return QDateTime();
}

/// The metadata part of an item starts at its "id" line: the last one that follows a
/// blank line, else the first "id: " anywhere. -1 when there is none.
qsizetype metadataStart(const QString &text)
{
    const qsizetype marker = text.lastIndexOf(MetadataMarker);
    if (marker >= 0)
        return marker;
    return text.indexOf(QLatin1String("id: "));
}

JoplinMeta parseJoplinMeta(const QString &text)
{
    const qsizetype split = metadataStart(text);
    const QString bodyPart = split < 0 ? text : text.left(split).trimmed();
    const QString metadataPart = split < 0 ? QString() : text.mid(split).trimmed();

    static const QRegularExpression line(QStringLiteral("^([A-Za-z0-9_]+):[ \\t]*(.*)$"),
                                         QRegularExpression::MultilineOption);
    QHash<QString, QString> values;
    for (auto it = line.globalMatch(metadataPart); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        values.insert(match.captured(1), match.captured(2));
    }

    const auto number = [&values](const char *key, int fallback) {
        const auto found = values.constFind(QLatin1String(key));
        return found == values.constEnd() ? fallback : found->toInt();
    };

    JoplinMeta meta;
    meta.id = values.value(QStringLiteral("id"));
    const auto title = values.constFind(QStringLiteral("title"));
    if (title != values.constEnd()) {
        meta.title = *title;
    } else {
        for (const QStringView candidate : QStringView(bodyPart).split(QLatin1Char('\n'))) {
            if (!candidate.trimmed().isEmpty()) {
                meta.title = candidate.trimmed().toString();
                break;
            }
        }
    }
    meta.parent_id = values.value(QStringLiteral("parent_id"));
    meta.type_ = number("type_", 0);
    meta.markup_language = number("markup_language", 1);
    meta.created_time = parseJoplinTime(values.value(QStringLiteral("created_time")));
    meta.updated_time = parseJoplinTime(values.value(QStringLiteral("updated_time")));
    meta.is_todo = values.value(QStringLiteral("is_todo")) == QLatin1String("1");
    meta.todo_completed = number("todo_completed", 0);
    meta.mime = values.value(QStringLiteral("mime"));
    meta.file_extension = values.value(QStringLiteral("file_extension"));
    return meta;
}

/// Drops the first line of `text` (through its line feed) and trims the rest.
QString withoutFirstLine(const QString &text)
{
    const qsizetype feed = text.indexOf(QLatin1Char('\n'));
    return feed < 0 ? QString() : text.mid(feed + 1).trimmed();
}

QString firstLine(const QString &text)
{
    const qsizetype feed = text.indexOf(QLatin1Char('\n'));
    return (feed < 0 ? text : text.left(feed)).trimmed();
}

/// The body of a note item: its text without the metadata, and without the title line
/// and a heading that repeats the title, which the import puts back as one heading.
QString cleanedBody(const QString &text, const QString &title)
{
    const qsizetype marker = text.lastIndexOf(MetadataMarker);
    QString body = (marker < 0 ? text : text.left(marker)).trimmed();
    const QString t = title.trimmed();
    if (t.isEmpty())
        return body;

    if (firstLine(body) == t)
        body = withoutFirstLine(body);
    const QString heading = firstLine(body);
    if (heading.startsWith(QLatin1String("# "))) {
        const QString rest = heading.mid(2).trimmed();
        if (rest == t || rest.startsWith(t + QLatin1Char(' ')) ||
            rest.startsWith(t + QStringLiteral(" \u2013")) ||
            rest.startsWith(t + QLatin1String(" -"))) {
            body = withoutFirstLine(body);
        }
    }
    return body;
}

/// An item's metadata, and for a note its cleaned body.
NoteItem parseItem(const TarEntry &entry)
{
    const QString text = QString::fromUtf8(entry.data);
    NoteItem item{parseJoplinMeta(text), QString()};
    if (item.meta.type_ == NoteType)
        item.body = cleanedBody(text, item.meta.title);
    return item;
}

QByteArray findResourceData(const QMap<QString, QByteArray> &files, const QString &id,
                            const JoplinMeta &resource)
{
    const auto exact =
        files.constFind(QStringLiteral("resources/%1.%2").arg(id, resource.file_extension));
    if (exact != files.constEnd())
        return *exact;
    const auto bare = files.constFind(QStringLiteral("resources/") + id);
    if (bare != files.constEnd())
        return *bare;
    const auto named = files.constFind(id);
    if (named != files.constEnd())
        return *named;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (it.key().contains(id))
            return it.value();
    }
    return QByteArray();
}

QString readFailure(TarReader::Status status, const QString &name)
{
    switch (status) {
    case TarReader::Status::UnsafeName:
        return QStringLiteral("The archive holds a file outside its folder: %1").arg(name);
    case TarReader::Status::Link:
        return QStringLiteral("The archive holds a link, which is not imported: %1").arg(name);
    case TarReader::Status::TooLarge:
        return ArchiveLimits::tooLargeMessage();
    case TarReader::Status::Damaged:
        return QStringLiteral("The archive is damaged; what follows the damage was not "
                              "imported");
    case TarReader::Status::CutShort:
        // Nothing before the cut tells how much of the archive followed it.
        return name.isEmpty()
                   ? QStringLiteral("The archive is cut short: the file ends before the archive "
                                    "does, so the rest of the archive is missing and was not "
                                    "imported. How much is missing cannot be told.")
                   : QStringLiteral("The archive is cut short in %1: the file ends before the "
                                    "archive does, so %1 and the rest of the archive are "
                                    "missing and were not imported. How much is missing cannot "
                                    "be told.")
                         .arg(name);
    case TarReader::Status::Read:
    case TarReader::Status::Unreadable:
    case TarReader::Status::BadHeader:
        break;
    }
    return QStringLiteral("Failed to read archive or archive is empty");
}

/// The folders as notebooks, in the order of their Joplin ids; Joplin id to notebook id.
QHash<QString, QString> importFolders(NoteStore *store, const QMap<QString, JoplinMeta> &folders)
{
    QHash<QString, QString> notebookIds;
    WriteBatch batch(store, ChangeOrigin::Import);
    for (auto it = folders.constBegin(); it != folders.constEnd(); ++it) {
        const JoplinMeta &folder = it.value();
        Notebook notebook;
        notebook.id = UuidGenerator::create();
        notebook.name = folder.title.isEmpty() ? QStringLiteral("Imported Folder") : folder.title;
        notebook.createdAt =
            folder.created_time.isValid() ? folder.created_time : QDateTime::currentDateTimeUtc();
        notebook.updatedAt =
            folder.updated_time.isValid() ? folder.updated_time : notebook.createdAt;
        if (store->notebooks()->insert(notebook))
            notebookIds.insert(it.key(), notebook.id);
    }
    // Notebooks undone with their batch are not there to file notes in.
    if (!batch.commit())
        notebookIds.clear();
    return notebookIds;
}

/// A note ready for conversion: its ids, attachments and the text to convert.
struct PreparedNote
{
    QString id;
    QString notebookId;
    QList<ImportWriter::PendingAttachment> attachments;
    QDateTime createdAt;
    QDateTime updatedAt;
};

} // namespace

ImportResult JoplinImportService::import(const QString &path, NoteStore *store,
                                         ImportProgressCallback progress)
{
    ImportRun run(std::move(progress));
    if (!run.hasStore(store))
        return run.result();
    if (StoreFiles::holds(path))
        return run.fail(StoreFiles::refusedSource(path));
    run.report(0, 0, QObject::tr("Reading archive..."));

    TarReader reader;
    const TarReader::Status status = reader.read(path);
    if (status != TarReader::Status::Read && status != TarReader::Status::Damaged &&
        status != TarReader::Status::CutShort)
        return run.fail(readFailure(status, reader.offendingName()));
    // A damaged archive gives what was read whole before the damage; the rest counts as
    // errors, each member of it once. One cut short gives what it holds whole and says
    // that the rest is missing: it tells nothing of how much, so nothing of it is counted.
    if (status == TarReader::Status::Damaged) {
        run.result().errors += reader.skippedMembers();
        run.result().error = readFailure(status, reader.offendingName());
    } else if (status == TarReader::Status::CutShort) {
        run.result().archiveCutShort = true;
        run.result().error = readFailure(status, reader.offendingName());
    }

    // The items are parsed on the worker threads too; they are filed in archive order.
    QMap<QString, QByteArray> files;
    QList<TarEntry> itemEntries;
    for (const TarEntry &entry : reader.entries()) {
        // Resource files are files whatever their extension: a Markdown file attached
        // to a note is no item.
        if (entry.name.endsWith(QLatin1String(".md")) &&
            !entry.name.startsWith(QLatin1String("resources/")))
            itemEntries.append(entry);
        else
            files.insert(entry.name, entry.data);
    }
    const QList<NoteItem> items =
        QtConcurrent::blockingMapped<QList<NoteItem>>(itemEntries, &parseItem);
    QMap<QString, JoplinMeta> folders;
    QMap<QString, JoplinMeta> resources;
    QList<NoteItem> noteItems;
    for (const NoteItem &item : items) {
        switch (item.meta.type_) {
        case FolderType:
            folders.insert(item.meta.id, item.meta);
            break;
        case NoteType:
            noteItems.append(item);
            break;
        case ResourceType:
            resources.insert(item.meta.id, item.meta);
            break;
        default:
            break;
        }
    }
    const int total = int(noteItems.size());
    run.result().total = total;
    if (run.stopRequested())
        return run.result();
    const QHash<QString, QString> notebookIds = importFolders(store, folders);

    run.report(0, total, QObject::tr("Importing %L1 notes...").arg(total));

    // Everything but the conversion is quick: prepare every note first, then convert the
    // texts on worker threads while the notes already converted are stored.
    static const QRegularExpression resourceReference(QStringLiteral(":/([0-9a-f]{32})"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<PreparedNote> prepared;
    QList<BodyConversion::Source> sources;
    prepared.reserve(total);
    sources.reserve(total);
    for (const NoteItem &item : std::as_const(noteItems)) {
        PreparedNote note;
        note.id = UuidGenerator::create();
        note.notebookId = notebookIds.value(item.meta.parent_id);
        note.createdAt = item.meta.created_time.isValid() ? item.meta.created_time : now;
        note.updatedAt = item.meta.updated_time.isValid() ? item.meta.updated_time : note.createdAt;

        QSet<QString> referenced;
        for (auto it = resourceReference.globalMatch(item.body); it.hasNext();)
            referenced.insert(it.next().captured(1));
        QMap<QString, QString> attachmentIds; // resource id to attachment id, in id order
        for (const QString &resourceId : std::as_const(referenced)) {
            const auto resource = resources.constFind(resourceId);
            if (resource == resources.constEnd())
                continue;
            const QByteArray bytes = findResourceData(files, resourceId, *resource);
            if (bytes.isEmpty())
                continue;
            Attachment attachment;
            attachment.id = UuidGenerator::create();
            attachment.noteId = note.id;
            attachment.filename =
                resource->title.isEmpty()
                    ? QStringLiteral("%1.%2").arg(resourceId, resource->file_extension)
                    : resource->title;
            attachment.mimeType = resource->mime.isEmpty()
                                      ? QStringLiteral("application/octet-stream")
                                      : resource->mime;
            attachment.sizeBytes = bytes.size();
            attachment.createdAt = resource->created_time.isValid() ? resource->created_time : now;
            note.attachments.append({attachment, bytes, QString()});
            attachmentIds.insert(resourceId, attachment.id);
        }

        QString body = item.body;
        for (auto it = attachmentIds.constBegin(); it != attachmentIds.constEnd(); ++it)
            body.replace(QLatin1String(":/") + it.key(), DeltaEmbed::attachmentAddress(it.value()));

        const bool isHtml = item.meta.markup_language == HtmlMarkup;
        QString text = body;
        // An HTML body that begins with its title as a heading keeps that one.
        if (!item.meta.title.isEmpty() &&
            !(isHtml && BodyConversion::htmlStartsWithHeading(body, item.meta.title))) {
            text = isHtml ? BodyConversion::htmlHeading(item.meta.title) + body
                          : BodyConversion::markdownHeading(item.meta.title) + body;
        }
        sources.append({text, isHtml});
        prepared.append(note);
    }

    const BodyConversion conversion(sources);
    ImportWriter writer(store, &run);
    for (int i = 0; i < total; ++i) {
        const QString &title = noteItems.at(i).meta.title;
        run.report(
            i + 1, total,
            QObject::tr("Importing: %1").arg(title.isEmpty() ? QObject::tr("(untitled)") : title));

        const PreparedNote &item = prepared.at(i);
        Note note;
        note.id = item.id;
        note.notebookId = item.notebookId;
        note.body = conversion.body(i);
        note.createdAt = item.createdAt;
        note.updatedAt = item.updatedAt;
        note.modifiedAt = item.updatedAt;
        if (!writer.add(note, item.attachments))
            break;
    }
    writer.finish(notebookIds.values());
    return run.finish();
}
