// SPDX-License-Identifier: MIT
#include "services/notestationimportservice.h"

#include "document/deltaembed.h"
#include "services/bodyconversion.h"
#include "services/importrun.h"
#include "services/importwriter.h"
#include "services/writebatch.h"
#include "services/zipunpacker.h"
#include "storage/notebook.h"
#include "storage/notebookrepository.h"
#include "storage/notestore.h"
#include "storage/stagingfolder.h"
#include "storage/storefiles.h"
#include "storage/uuidgenerator.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QObject>
#include <QStringDecoder>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Passed to ZipUnpacker::unpack as its limit in milliseconds, so 30000 allows the unpacking 30
// seconds.
constexpr int UnpackTimeoutMs = 30000;

// Every caller takes an empty result as a file it cannot use: notebook files are then skipped and
// note files counted as errors.
QByteArray readArchiveFile(const QString &folder, const QString &name)
{
    return ZipUnpacker::readFile(folder, name);
}

/**
 * The JSON object of a file of the archive. NoteStation writes UTF-8, and UTF-8 that is
 * not JSON reads as an empty object. A file in another encoding is decoded first (UTF-16
 * or UTF-32 by its byte-order mark, anything else as Latin-1) rather than read as
 * nothing; nothing when even then it holds no JSON.
 */
std::optional<QJsonObject> decodedObject(const QByteArray &bytes)
{
    // The bytes are first parsed as they are; a document that parses but holds an array yields an
    // empty object here, not a failure.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError)
        return document.object();

    // The byte-order mark, if any, picks the encoding for the second attempt below.
    const std::optional<QStringConverter::Encoding> marked =
        QStringConverter::encodingForData(bytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString asUtf8 = utf8(bytes);
    // Bytes that decode as UTF-8 with no other mark and no leading byte-order mark are UTF-8 that
    // is not JSON, so they give an empty object rather than nothing: a note file with plain text
    // such as "hello" becomes an empty note, not an error.
    if (!utf8.hasError() && (!marked || *marked == QStringConverter::Utf8) &&
        !asUtf8.startsWith(QChar::ByteOrderMark)) {
        return QJsonObject();
    }
    // Without a mark the bytes are read as Latin-1, which decodes every byte, so a JSON file with
    // a lone 0xE9 byte still parses. The text is re-encoded as UTF-8 because fromJson takes UTF-8
    // bytes.
    QStringDecoder decoder(marked.value_or(QStringConverter::Latin1));
    const QString text = decoder(bytes);
    const QJsonDocument decoded = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Either failure gives nothing, which the note loop counts as one error.
    if (decoder.hasError() || error.error != QJsonParseError::NoError)
        return std::nullopt;
    return decoded.object();
}

// Notebooks use this form, so a notebook file that cannot be decoded still becomes a notebook,
// with the fallback name and times.
QJsonObject readObject(const QByteArray &bytes)
{
    return decodedObject(bytes).value_or(QJsonObject());
}

/// NoteStation writes numbers, sometimes as text; anything else counts as 0 (true as 1).
qint64 jsonInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble()) {
        const double number = value.toDouble();
        // 1.5 is not whole and gives 0; 1e20 exceeds the qint64 range and gives 0. The comparison
        // is strict because the maximum rounds up to 2^63 as a double, which the cast could not
        // hold.
        const bool whole = number == std::floor(number) &&
                           std::abs(number) < double(std::numeric_limits<qint64>::max());
        return whole ? qint64(number) : 0;
    }
    if (value.isString()) {
        bool isNumber = false;
        // Text such as "1700000000" converts; "12.5" or "abc" fails and gives 0.
        const qint64 number = value.toString().toLongLong(&isNumber);
        return isNumber ? number : 0;
    }
    // Null, arrays, objects and false all end here as 0.
    return value.isBool() && value.toBool() ? 1 : 0;
}

/// Seconds since the epoch; below 1 the fallback.
QDateTime timeOf(const QJsonObject &object, const QString &key, const QDateTime &fallback)
{
    const qint64 seconds = jsonInteger(object, key);
    // Because unreadable values come back as 0, they fall back too: "abc" or -5 gives the
    // fallback, 1700000000 gives that second in UTC.
    return seconds < 1 ? fallback : QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

/// The listed notebook files as notebooks; member name to notebook id.
QHash<QString, QString> importNotebooks(NoteStore *store, const QString &folder,
                                        const QJsonArray &members)
{
    // Keyed by the member name as listed in config.json, which is what each note's parent_id is
    // looked up against.
    QHash<QString, QString> notebookIds;
    WriteBatch batch(store, ChangeOrigin::Import);
    for (const QJsonValue &member : members) {
        const QString name = member.toString();
        const QByteArray bytes = readArchiveFile(folder, name);
        // An unreadable notebook file is skipped without adding to the error count, unlike a note
        // file.
        if (bytes.isEmpty())
            continue;
        const QJsonObject object = readObject(bytes);
        Notebook notebook;
        notebook.id = UuidGenerator::create();
        notebook.name = object.value(QLatin1String("title")).toString();
        if (notebook.name.isEmpty())
            notebook.name = QStringLiteral("Imported Notebook");
        notebook.createdAt =
            timeOf(object, QStringLiteral("ctime"), QDateTime::currentDateTimeUtc());
        notebook.updatedAt = timeOf(object, QStringLiteral("mtime"), notebook.createdAt);
        // A notebook that fails to insert gets no entry, so its notes are stored with an empty
        // notebook id.
        if (store->notebooks()->insert(notebook))
            notebookIds.insert(name, notebook.id);
    }
    // Notebooks undone with their batch are not there to file notes in.
    if (!batch.commit())
        notebookIds.clear();
    return notebookIds;
}

/// A note read from the archive, ready for conversion.
struct PreparedNote
{
    // Differs from the note's index in the prepared list once a note is skipped: with note 2
    // unreadable, indices 0 and 1 report positions 1 and 3.
    int position = 0; ///< 1-based place in the "note" list, for the progress
    QString title;
    // The body is filled in from the conversion just before the note is written.
    Note note; ///< everything but the body
    QList<ImportWriter::PendingAttachment> attachments;
};

} // namespace

ImportResult NoteStationImportService::import(const QString &path, NoteStore *store,
                                              ImportProgressCallback progress)
{
    // The run holds the progress callback and the result that every return hands back.
    ImportRun run(std::move(progress));
    if (!run.hasStore(store))
        return run.result();
    if (StoreFiles::holds(path))
        return run.fail(StoreFiles::refusedSource(path));
    run.report(0, 0, QObject::tr("Extracting archive..."));

    const StagingFolder unpacked(QStringLiteral("import"));
    if (!unpacked.isValid())
        return run.fail(QStringLiteral("Failed to create temp directory"));
    const QString folder = unpacked.path();
    const ZipUnpacker::Outcome unpack = ZipUnpacker::unpack(path, folder, UnpackTimeoutMs);
    // An unpack that fails because a stop was asked for returns the result as it stands, with no
    // failure message.
    if (!unpack.succeeded) {
        // Stopped while unpacking: nothing was written.
        if (run.stopRequested())
            return run.result();
        return run.fail(QStringLiteral("Failed to extract archive: %1").arg(unpack.reason));
    }

    const QString configName = QStringLiteral("config.json");
    const QByteArray configBytes = readArchiveFile(folder, configName);
    // A name the archive holds more than once is in repeatedNames with its count; any other counts
    // as one copy.
    const int configCopies = unpack.repeatedNames.value(configName, 1);
    // An empty config.json that occurs more than once goes on, so the message below can say how
    // many copies there were.
    if (configBytes.isEmpty() && configCopies == 1)
        return run.fail(QStringLiteral("No config.json found in archive"));
    const std::optional<QJsonObject> read =
        configBytes.isEmpty() ? std::nullopt : decodedObject(configBytes);
    const QJsonObject config = read.value_or(QJsonObject());
    // A config.json that lists nothing (not JSON, or JSON without the lists) leaves nothing
    // of the archive to read: the import says so rather than that the archive is empty. One
    // that lists config.json more than once leaves which copy holds its lists to chance:
    // unpacked, the last one wins, and the import says that too.
    if (!config.contains(QLatin1String("note")) && !config.contains(QLatin1String("notebook"))) {
        // Three cases: no bytes; bytes that gave nothing or an empty object; and an object lacking
        // both keys.
        const QString what = configBytes.isEmpty() ? QStringLiteral("is empty")
                             : !read || config.isEmpty()
                                 ? QStringLiteral("is not a list of notebooks and notes")
                                 : QStringLiteral("lists no notebooks and no notes");
        if (configCopies == 1) {
            return run.fail(QStringLiteral("Nothing could be read from the archive: its "
                                           "config.json, the list of its notebooks and notes, "
                                           "%1.")
                                .arg(what));
        }
        // The count is written in the user's locale, for example "3 times".
        return run.fail(QStringLiteral("Nothing could be read from the archive: it holds "
                                       "config.json, the list of its notebooks and notes, %1 "
                                       "times, and the last copy, which is the one read, %2.")
                            .arg(QLocale().toString(configCopies), what));
    }

    // A config with only a "notebook" list, or a "note" value that is not an array, gives an empty
    // list and a total of 0.
    const QJsonArray noteMembers = config.value(QLatin1String("note")).toArray();
    const int total = int(noteMembers.size());
    run.result().total = total;
    // The last point to stop before anything is written to the store.
    if (run.stopRequested())
        return run.result();
    const QHash<QString, QString> notebookIds =
        importNotebooks(store, folder, config.value(QLatin1String("notebook")).toArray());

    run.report(0, total, QObject::tr("Importing %L1 notes...").arg(total));

    // Read every note first, then convert the texts on worker threads while the notes
    // already converted are stored.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<PreparedNote> prepared;
    QList<BodyConversion::Source> sources;
    // A note that cannot be read is counted and left out of both lists, so prepared and sources
    // stay aligned index for index.
    for (int i = 0; i < total; ++i) {
        const QByteArray bytes = readArchiveFile(folder, noteMembers.at(i).toString());
        if (bytes.isEmpty()) {
            ++run.result().errors;
            continue;
        }
        const std::optional<QJsonObject> read = decodedObject(bytes);
        if (!read) {
            ++run.result().errors;
            continue;
        }
        const QJsonObject &object = *read;
        PreparedNote item;
        item.position = i + 1;
        item.title = object.value(QLatin1String("title")).toString();
        item.note.id = UuidGenerator::create();
        item.note.notebookId =
            notebookIds.value(object.value(QLatin1String("parent_id")).toString());
        item.note.createdAt = timeOf(object, QStringLiteral("ctime"), now);
        item.note.updatedAt = timeOf(object, QStringLiteral("mtime"), item.note.createdAt);
        item.note.modifiedAt = item.note.updatedAt;

        QString content = object.value(QLatin1String("content")).toString();
        // Replacements are made in the order of the refs, as the map sorts them.
        QMap<QString, QString> attachmentIds; // ref to attachment id, in ref order
        const QJsonObject attachments = object.value(QLatin1String("attachment")).toObject();
        for (auto it = attachments.constBegin(); it != attachments.constEnd(); ++it) {
            const QJsonObject entry = it.value().toObject();
            const QString md5 = entry.value(QLatin1String("md5")).toString();
            const QString name = entry.value(QLatin1String("name")).toString();
            const QString ext = entry.value(QLatin1String("ext")).toString();
            const QString type = entry.value(QLatin1String("type")).toString();
            const QString ref = entry.value(QLatin1String("ref")).toString();
            // Without an md5 there is no file name to find, so the entry is dropped without
            // counting an error.
            if (md5.isEmpty())
                continue;
            // The data is the unpacked file named "file_" plus the md5; an empty path means it is
            // absent and the entry is dropped.
            const QString file = ZipUnpacker::filePath(folder, QLatin1String("file_") + md5);
            if (file.isEmpty())
                continue;
            Attachment attachment;
            attachment.id = UuidGenerator::create();
            attachment.noteId = item.note.id;
            // With no name and ext "pdf" the file is called "attachment.pdf".
            attachment.filename = name.isEmpty() ? QLatin1String("attachment.") + ext : name;
            // An image with ext "jpg" is typed "image/jpg", one with no ext "image/png"; every
            // other type is a plain byte stream.
            attachment.mimeType =
                type == QLatin1String("image")
                    ? QLatin1String("image/") + (ext.isEmpty() ? QStringLiteral("png") : ext)
                    : QStringLiteral("application/octet-stream");
            // The size comes from the file on disk; the attachment is handed over by its path with
            // no bytes in memory.
            attachment.sizeBytes = QFileInfo(file).size();
            attachment.createdAt = now;
            item.attachments.append({attachment, QByteArray(), file});
            // An attachment without a ref is still stored, but nothing in the content points at
            // it.
            if (!ref.isEmpty())
                attachmentIds.insert(ref, attachment.id);
        }
        for (auto it = attachmentIds.constBegin(); it != attachmentIds.constEnd(); ++it) {
            // Only the exact form ref="x" with double quotes is rewritten, into src="address".
            content.replace(QLatin1String("ref=\"") + it.key() + QLatin1Char('"'),
                            QLatin1String("src=\"") + DeltaEmbed::attachmentAddress(it.value()) +
                                QLatin1Char('"'));
        }
        if (!item.title.isEmpty()) {
            content = BodyConversion::htmlHeading(item.title) + content;
        }
        // Every NoteStation body is taken as HTML.
        sources.append({content, true});
        prepared.append(item);
    }

    const BodyConversion conversion(sources);
    ImportWriter writer(store, &run);
    // The loop runs over the notes read, not the total; when the writer refuses a note, the rest
    // are not written.
    for (int i = 0; i < prepared.size(); ++i) {
        PreparedNote &item = prepared[i];
        run.report(item.position, total,
                   QObject::tr("Importing: %1")
                       .arg(item.title.isEmpty() ? QObject::tr("(untitled)") : item.title));
        item.note.body = conversion.body(i);
        if (!writer.add(item.note, item.attachments))
            break;
    }
    // Called even when no note was written, with every notebook id imported.
    writer.finish(notebookIds.values());
    return run.finish();
}
