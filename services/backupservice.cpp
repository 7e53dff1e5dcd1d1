// SPDX-License-Identifier: MIT
#include "services/backupservice.h"

#include "services/archiveprogram.h"
#include "services/filesaver.h"
#include "services/importrun.h"
#include "services/serviceslog.h"
#include "services/writebatch.h"
#include "services/zipunpacker.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/dateutil.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/platform.h"
#include "storage/recordversion.h"
#include "storage/stagingfolder.h"
#include "storage/storefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>

namespace {

constexpr int ProgramTimeoutMs = 60000;
constexpr int RestoreBatchSize = 500;
/// How many notes a backup writes between two looks at its progress and its stop.
constexpr int ProgressStep = 100;

const QString ManifestName = QStringLiteral("manifest.json");
const QString NotebooksFolder = QStringLiteral("notebooks");
const QString NotesFolder = QStringLiteral("notes");
const QString AttachmentsFolder = QStringLiteral("attachments");
const QString AttachmentRecordsName = QStringLiteral("attachments.json");

// ---------------------------------------------------------------------------
// Records as JSON

/// The fields notebooks and notes share, under the same names.
template<typename Record>
QJsonObject recordToJson(const Record &record)
{
    QJsonObject object{
        {QStringLiteral("id"), record.id},
        {QStringLiteral("createdAt"), DateUtil::toIso(record.createdAt)},
        {QStringLiteral("updatedAt"), DateUtil::toIso(record.updatedAt)},
        {QStringLiteral("version"), record.version},
    };
    if (record.deletedAt)
        object.insert(QStringLiteral("deletedAt"), DateUtil::toIso(*record.deletedAt));
    return object;
}

QJsonObject notebookToJson(const Notebook &notebook)
{
    QJsonObject object = recordToJson(notebook);
    object.insert(QStringLiteral("name"), notebook.name);
    object.insert(QStringLiteral("isDefault"), notebook.isDefault);
    object.insert(QStringLiteral("isShared"), notebook.isShared);
    object.insert(QStringLiteral("ownerId"), notebook.ownerId);
    return object;
}

QJsonObject noteToJson(const Note &note)
{
    QJsonObject object = recordToJson(note);
    object.insert(QStringLiteral("notebookId"), note.notebookId);
    object.insert(QStringLiteral("body"), note.body);
    object.insert(QStringLiteral("modifiedAt"), DateUtil::toIso(note.modifiedAt));
    return object;
}

QJsonObject attachmentToJson(const Attachment &attachment)
{
    return QJsonObject{
        {QStringLiteral("id"), attachment.id},
        {QStringLiteral("noteId"), attachment.noteId},
        {QStringLiteral("filename"), attachment.filename},
        {QStringLiteral("mimeType"), attachment.mimeType},
        {QStringLiteral("sizeBytes"), attachment.sizeBytes},
        {QStringLiteral("createdAt"), DateUtil::toIso(attachment.createdAt)},
    };
}

/// A whole number from `minimum` to `maximum`, or `fallback` for anything else.
qint64 wholeNumber(const QJsonObject &object, const QString &key, qint64 fallback, double minimum,
                   double maximum)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    return number == std::floor(number) && number >= minimum && number <= maximum ? qint64(number)
                                                                                  : fallback;
}

/// The version of a record as the sync reads it: exact to 64 bits; 1 for a version that is
/// missing, not a whole number, or one no record can be stored at.
qint64 version(const QJsonObject &object)
{
    return RecordVersion::fromJson(object.value(QLatin1String("version"))).value_or(1);
}

std::optional<QDateTime> optionalTime(const QJsonObject &object, const QString &key)
{
    const QString text = object.value(key).toString();
    if (text.isEmpty())
        return std::nullopt;
    return DateUtil::fromIso(text);
}

QDateTime timeOf(const QJsonObject &object, const QString &key)
{
    return DateUtil::fromIso(object.value(key).toString());
}

/// The first valid time of those given; the current time when none is.
QDateTime firstValid(std::initializer_list<QDateTime> times)
{
    for (const QDateTime &time : times) {
        if (time.isValid())
            return time;
    }
    return QDateTime::currentDateTimeUtc();
}

/// Reads the fields of recordToJson(). A time the file lacks is taken from the others it
/// has (the update time from the modification or creation time, and back), so that such
/// a record is restored rather than refused.
template<typename Record>
void readRecordJson(const QJsonObject &object, Record &record)
{
    record.id = object.value(QLatin1String("id")).toString();
    const QDateTime created = timeOf(object, QStringLiteral("createdAt"));
    const QDateTime updated = timeOf(object, QStringLiteral("updatedAt"));
    const QDateTime modified = timeOf(object, QStringLiteral("modifiedAt"));
    record.updatedAt = firstValid({updated, modified, created});
    record.createdAt = firstValid({created, record.updatedAt});
    record.deletedAt = optionalTime(object, QStringLiteral("deletedAt"));
    record.version = version(object);
}

Notebook notebookFromJson(const QJsonObject &object)
{
    Notebook notebook;
    readRecordJson(object, notebook);
    notebook.name = object.value(QLatin1String("name")).toString();
    notebook.isDefault = object.value(QLatin1String("isDefault")).toBool(false);
    notebook.isShared = object.value(QLatin1String("isShared")).toBool(false);
    notebook.ownerId = object.value(QLatin1String("ownerId")).toString();
    return notebook;
}

Note noteFromJson(const QJsonObject &object)
{
    Note note;
    readRecordJson(object, note);
    note.notebookId = object.value(QLatin1String("notebookId")).toString();
    note.body = object.value(QLatin1String("body")).toString();
    note.modifiedAt = firstValid({timeOf(object, QStringLiteral("modifiedAt")), note.updatedAt});
    return note;
}

Attachment attachmentFromJson(const QJsonObject &object)
{
    Attachment attachment;
    attachment.id = object.value(QLatin1String("id")).toString();
    attachment.noteId = object.value(QLatin1String("noteId")).toString();
    attachment.filename = object.value(QLatin1String("filename")).toString();
    attachment.mimeType = object.value(QLatin1String("mimeType")).toString();
    // Sizes beyond 2^53 bytes do not occur; they would not be whole in a JSON number.
    attachment.sizeBytes = wholeNumber(object, QStringLiteral("sizeBytes"), 0, 0, 9.0e15);
    attachment.createdAt = timeOf(object, QStringLiteral("createdAt"));
    return attachment;
}

// ---------------------------------------------------------------------------
// Backup

/**
 * Writes the files of a backup into a folder. The first failure is kept: a backup that
 * lacks a file it should hold is no backup.
 */
class BackupWriter
{
public:
    explicit BackupWriter(const QString &folder) : m_folder(folder) {}

    bool failed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

    void makeFolder(const QString &name)
    {
        if (!failed() && !QDir(m_folder).mkpath(name))
            m_failure = QStringLiteral("cannot create the folder %1").arg(name);
    }

    // A plain write is enough in a folder of our own: a file that fails fails the whole
    // backup, and nothing but the finished archive ever reaches the user's disk.
    void writeJson(const QString &name, const QJsonDocument &document)
    {
        if (failed())
            return;
        QFile file(m_folder + QLatin1Char('/') + name);
        const QByteArray bytes = document.toJson(QJsonDocument::Indented);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.flush()) {
            m_failure = QStringLiteral("%1: %2").arg(name, file.errorString());
            return;
        }
        file.close();
        if (file.error() != QFileDevice::NoError)
            m_failure = QStringLiteral("%1: %2").arg(name, file.errorString());
    }

    void copyFile(const QString &from, const QString &name)
    {
        if (!failed() && !QFile::copy(from, m_folder + QLatin1Char('/') + name))
            m_failure = QStringLiteral("cannot copy the attachment %1").arg(name);
    }

private:
    QString m_folder;
    QString m_failure;
};

// ---------------------------------------------------------------------------
// Restore

/// The plain "*.json" files directly in a folder of the unpacked backup, by name.
QFileInfoList jsonFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::NoSymLinks,
                                      QDir::Name);
}

/// Whether a record found stored is replaced from the backup under `mode`.
bool replaces(ImportMode mode, const QDateTime &storedUpdatedAt, const QDateTime &backupUpdatedAt)
{
    switch (mode) {
    case ImportMode::SkipExisting:
        return false;
    case ImportMode::UpdateIfNewer:
        return storedUpdatedAt < backupUpdatedAt;
    case ImportMode::Overwrite:
        break;
    }
    return true;
}

/// A record read from a file of the unpacked backup; nothing when the file cannot be
/// opened.
template<typename Record>
std::optional<Record> readRecord(const QString &path, Record (*fromJson)(const QJsonObject &))
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromJson(QJsonDocument::fromJson(file.readAll()).object());
}

/// How a restore reaches one kind of record in the store.
template<typename Record>
struct RecordStore
{
    /// The update times of the records stored, by id, of those asked for.
    std::function<QHash<QString, QDateTime>(const QStringList &ids)> updateTimes;
    /// Inserts the records; per record whether it was stored.
    std::function<QList<bool>(const QList<Record> &)> insertAll;
    std::function<bool(const Record &)> update;
};

/**
 * Restores the records of one folder of the backup (notebooks or notes), a few hundred per
 * WriteBatch: each record is inserted, replaced or left alone by the mode. The files of a
 * batch are read on the worker threads. A run asked to stop begins no further batch.
 */
template<typename Record>
void restoreFolder(NoteStore *store, const QString &folder, Record (*fromJson)(const QJsonObject &),
                   const RecordStore<Record> &table, ImportRun::Item item, ImportMode mode,
                   ImportRun *run, const QString &message)
{
    ImportResult *result = &run->result();
    const QFileInfoList files = jsonFiles(folder);
    const int total = int(files.size());
    for (qsizetype start = 0; start < files.size(); start += RestoreBatchSize) {
        run->report(int(start), total, message);
        if (run->stopRequested())
            return;
        const QFileInfoList slice = files.mid(start, RestoreBatchSize);
        const QList<std::optional<Record>> read =
            QtConcurrent::blockingMapped<QList<std::optional<Record>>>(
                slice, [fromJson](const QFileInfo &file) {
                    return readRecord(file.filePath(), fromJson);
                });

        QList<Record> records;
        QStringList ids;
        for (const std::optional<Record> &record : read) {
            if (!record)
                continue; // a file that cannot be opened is skipped
            // Ids name the files of every later backup of this store: one that cannot be a
            // file name is refused now rather than then.
            if (!AttachmentRepository::isSafeFileName(record->id)) {
                ++result->errors;
                continue;
            }
            records.append(*record);
            ids.append(record->id);
        }
        // The update time of each id as it will be once the batch is written: a record
        // that comes twice in the backup meets the first one as a stored record.
        QHash<QString, QDateTime> latest = table.updateTimes(ids);
        QList<Record> inserts;
        QList<Record> updates;
        for (const Record &record : std::as_const(records)) {
            const auto found = latest.find(record.id);
            if (found == latest.end()) {
                inserts.append(record);
                latest.insert(record.id, record.updatedAt);
            } else if (replaces(mode, *found, record.updatedAt)) {
                updates.append(record); // after the inserts, in backup order
                *found = record.updatedAt;
            } else {
                ++result->skipped;
            }
        }

        int written = 0;
        int failed = 0;
        WriteBatch batch(store, ChangeOrigin::Restore);
        for (const bool insertedRecord : table.insertAll(inserts))
            ++(insertedRecord ? written : failed);
        for (const Record &record : std::as_const(updates))
            ++(table.update(record) ? written : failed);
        // A batch that cannot be committed is undone as a whole: its writes failed.
        if (!batch.commit()) {
            failed += written;
            written = 0;
        }
        result->imported += written;
        const QString database = store->notes()->database()->db().databaseName();
        run->writesFailed(item, failed, failed > 0 && ImportRun::hasNoRoom(database),
                          batch.errorText());
    }
}

/**
 * Restores the attachments that the backup's records ("attachments.json") name: the file of
 * each record whose attachment the store holds or takes now, copied when the store lacks it
 * (a stored file is never replaced), then the records the store lacks, for notes it holds
 * and files it has. Every other file of the backup is named by no record, and skipped: no
 * record would come with it, and the next start would remove it again.
 */
void restoreAttachments(NoteStore *store, const QString &unpacked, ImportRun *run)
{
    ImportResult *result = &run->result();
    QList<Attachment> records;
    QStringList noteIds;
    QFile recordsFile(unpacked + QLatin1Char('/') + AttachmentRecordsName);
    if (recordsFile.open(QIODevice::ReadOnly)) {
        for (const QJsonValue &value : QJsonDocument::fromJson(recordsFile.readAll()).array()) {
            const Attachment attachment = attachmentFromJson(value.toObject());
            if (!AttachmentRepository::isSafeFileName(attachment.id)) {
                ++result->errors;
                continue;
            }
            records.append(attachment);
            noteIds.append(attachment.noteId);
        }
    }
    // What the store holds already, read once for all the records.
    QSet<QString> storedIds;
    for (const Attachment &stored : store->attachments()->getAll())
        storedIds.insert(stored.id);
    const QHash<QString, QDateTime> storedNotes = store->notes()->updateTimes(noteIds);
    QSet<QString> named;
    QList<Attachment> inserts;
    for (const Attachment &attachment : std::as_const(records)) {
        if (storedIds.contains(attachment.id)) {
            named.insert(attachment.id);
        } else if (storedNotes.contains(attachment.noteId) && !named.contains(attachment.id)) {
            named.insert(attachment.id);
            inserts.append(attachment);
        }
    }

    const QFileInfoList files = QDir(unpacked + QLatin1Char('/') + AttachmentsFolder)
                                    .entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &file : files) {
        if (!named.contains(file.fileName())) {
            ++result->skipped;
            continue;
        }
        const QString target = AttachmentRepository::filePath(file.fileName());
        if (QFileInfo::exists(target))
            continue;
        QString reason;
        if (!FileSaver::copy(file.filePath(), target, &reason)) {
            qCWarning(lcServices).noquote()
                << "BackupService: cannot restore the attachment file" << target << "-" << reason;
            run->writesFailed(ImportRun::Item::Attachment, 1,
                              ImportRun::hasNoRoom(Platform::attachmentsDir(), file.size()),
                              reason);
        }
    }

    // A record is never stored without its file.
    int written = 0;
    int failed = 0;
    WriteBatch batch(store, ChangeOrigin::Restore);
    for (const Attachment &attachment : std::as_const(inserts)) {
        if (QFileInfo(AttachmentRepository::filePath(attachment.id)).isFile())
            ++(store->attachments()->insert(attachment) ? written : failed);
    }
    if (!batch.commit())
        failed += written;
    const QString database = store->notes()->database()->db().databaseName();
    run->writesFailed(ImportRun::Item::Attachment, failed,
                      failed > 0 && ImportRun::hasNoRoom(database), batch.errorText());
}

} // namespace

ImportResult BackupService::exportBackup(const QString &path, NoteStore *store,
                                         ImportProgressCallback progress)
{
    ImportRun run(std::move(progress));
    if (!run.hasStore(store))
        return run.result();
    if (StoreFiles::holds(path))
        return run.fail(
            QStringLiteral("Failed to save backup: %1").arg(StoreFiles::refusedTarget(path)));
    ImportResult &result = run.result();

    const StagingFolder temporary(QStringLiteral("backup"));
    if (!temporary.isValid())
        return run.fail(QStringLiteral("Failed to create temp directory"));
    // The archive is made beside the folder it packs, never inside it.
    const QString content = temporary.filePath(QStringLiteral("backup"));
    const QString archive = temporary.filePath(QStringLiteral("backup.zip"));

    BackupWriter writer(content);
    writer.makeFolder(NotebooksFolder);
    writer.makeFolder(NotesFolder);
    writer.makeFolder(AttachmentsFolder);

    int leftOut = 0;
    int notebookCount = 0;
    for (const Notebook &notebook : store->notebooks()->getAll()) {
        if (!AttachmentRepository::isSafeFileName(notebook.id)) {
            ++leftOut;
            continue;
        }
        writer.writeJson(NotebooksFolder + QLatin1Char('/') + notebook.id + QLatin1String(".json"),
                         QJsonDocument(notebookToJson(notebook)));
        ++notebookCount;
    }

    QList<Note> notes = store->notes()->getAll();
    notes.append(store->notes()->getDeleted());
    const int total = int(notes.size());
    int noteCount = 0;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        // Stopped before the archive is saved: nothing reaches the user's disk.
        if (i % ProgressStep == 0) {
            run.report(int(i), total, QObject::tr("Backing up notes..."));
            if (run.stopRequested())
                return run.result();
        }
        const Note &note = notes.at(i);
        if (!AttachmentRepository::isSafeFileName(note.id)) {
            ++leftOut;
            continue;
        }
        writer.writeJson(NotesFolder + QLatin1Char('/') + note.id + QLatin1String(".json"),
                         QJsonDocument(noteToJson(note)));
        ++noteCount;
    }

    const QDir attachmentsDir(Platform::attachmentsDir());
    const QFileInfoList files =
        attachmentsDir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    run.report(0, 0, QObject::tr("Backing up attachments..."));
    for (const QFileInfo &file : files) {
        if (run.stopRequested())
            return run.result();
        writer.copyFile(file.filePath(), AttachmentsFolder + QLatin1Char('/') + file.fileName());
    }
    QJsonArray records;
    for (const Attachment &attachment : store->attachments()->getAll()) {
        if (!AttachmentRepository::isSafeFileName(attachment.id)) {
            ++leftOut;
            continue;
        }
        records.append(attachmentToJson(attachment));
    }
    writer.writeJson(AttachmentRecordsName, QJsonDocument(records));

    writer.writeJson(ManifestName, QJsonDocument(QJsonObject{
                                       {QStringLiteral("version"), 1},
                                       {QStringLiteral("exportedAt"),
                                        DateUtil::toIso(QDateTime::currentDateTimeUtc())},
                                       {QStringLiteral("noteCount"), noteCount},
                                       {QStringLiteral("notebookCount"), notebookCount},
                                   }));
    if (writer.failed())
        return run.fail(QStringLiteral("Failed to write backup: %1").arg(writer.failure()));

    if (run.stopRequested())
        return run.result();
    run.report(0, 0, QObject::tr("Compressing the backup..."));
    const QString zipFailure = ArchiveProgram::zipFolder(content, archive, ProgramTimeoutMs);
    if (!zipFailure.isEmpty()) {
        if (run.stopRequested())
            return run.result();
        return run.fail(QStringLiteral("Failed to create ZIP: %1").arg(zipFailure));
    }
    QString saveError;
    if (!FileSaver::copy(archive, QFileInfo(path).absoluteFilePath(), &saveError))
        return run.fail(QStringLiteral("Failed to save backup: %1").arg(saveError));

    result.imported = noteCount;
    if (leftOut > 0) {
        result.errors = leftOut;
        result.error = QStringLiteral("%1 records were left out of the backup: their ids "
                                      "cannot be used as file names")
                           .arg(QLocale().toString(leftOut));
    }
    return result;
}

ImportResult BackupService::importBackup(const QString &path, NoteStore *store, ImportMode mode,
                                         ImportProgressCallback progress)
{
    ImportRun run(std::move(progress));
    if (!run.hasStore(store))
        return run.result();
    if (StoreFiles::holds(path))
        return run.fail(StoreFiles::refusedSource(path));

    const StagingFolder unpacked(QStringLiteral("restore"));
    if (!unpacked.isValid())
        return run.fail(QStringLiteral("Failed to create temp directory"));
    const QString folder = unpacked.path();
    run.report(0, 0, QObject::tr("Unpacking the backup..."));
    const ZipUnpacker::Outcome unpack = ZipUnpacker::unpack(path, folder, ProgramTimeoutMs);
    if (!unpack.succeeded) {
        // Stopped while unpacking: nothing was written.
        if (run.stopRequested())
            return run.result();
        // An unzip that ran and failed has said why on its own output, which is not shown.
        return run.fail(unpack.exitedWithError
                            ? QStringLiteral("Failed to extract backup")
                            : QStringLiteral("Failed to extract backup: %1").arg(unpack.reason));
    }
    QFile manifest(unpacked.filePath(ManifestName));
    if (!manifest.open(QIODevice::ReadOnly))
        return run.fail(QStringLiteral("This file is not a backup made by Zentrio Notes: it "
                                       "holds no manifest.json."));
    manifest.close();

    // A batch with writes emits its repository's change signal once.
    NotebookRepository *notebooks = store->notebooks();
    RecordStore<Notebook> notebookStore;
    notebookStore.updateTimes = [notebooks](const QStringList &ids) {
        QHash<QString, QDateTime> times;
        for (const QString &id : ids) {
            if (const std::optional<Notebook> notebook = notebooks->getById(id))
                times.insert(id, notebook->updatedAt);
        }
        return times;
    };
    notebookStore.insertAll = [notebooks](const QList<Notebook> &records) {
        QList<bool> stored;
        for (const Notebook &notebook : records)
            stored.append(notebooks->insert(notebook));
        return stored;
    };
    notebookStore.update = [notebooks](const Notebook &notebook) {
        return notebooks->update(notebook);
    };
    restoreFolder(store, unpacked.filePath(NotebooksFolder), notebookFromJson, notebookStore,
                  ImportRun::Item::Notebook, mode, &run, QObject::tr("Restoring notebooks..."));
    if (run.stopRequested())
        return run.finish();

    NoteRepository *notes = store->notes();
    RecordStore<Note> noteStore;
    noteStore.updateTimes = [notes](const QStringList &ids) {
        return notes->updateTimes(ids);
    };
    noteStore.insertAll = [notes](const QList<Note> &records) {
        return notes->insertAll(records);
    };
    noteStore.update = [notes](const Note &note) {
        return notes->update(note);
    };
    restoreFolder(store, unpacked.filePath(NotesFolder), noteFromJson, noteStore,
                  ImportRun::Item::Note, mode, &run, QObject::tr("Restoring notes..."));
    if (run.stopRequested())
        return run.finish();

    run.report(0, 0, QObject::tr("Restoring attachments..."));
    restoreAttachments(store, folder, &run);
    return run.finish();
}
