// SPDX-License-Identifier: MIT
#include "services/importwriter.h"

#include "services/importrun.h"
#include "services/writebatch.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/platform.h"

#include <QFile>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

ImportWriter::ImportWriter(NoteStore *store, ImportRun *run) : m_store(store), m_run(run)
{
    m_pending.reserve(BatchSize);
}

ImportWriter::~ImportWriter()
{
    flush();
}

bool ImportWriter::add(const Note &note, const QList<PendingAttachment> &attachments)
{
    if (m_run->stopRequested()) {
        m_pending.clear();
        return false;
    }
    m_pending.append({note, attachments});
    if (m_pending.size() >= BatchSize)
        flush();
    return true;
}

void ImportWriter::flush()
{
    // A stopped run ends with its last whole batch: what was queued since is not written.
    if (m_pending.isEmpty() || m_run->stopRequested()) {
        m_pending.clear();
        return;
    }

    NoteRepository *notes = m_store->notes();
    AttachmentRepository *attachments = m_store->attachments();
    int imported = 0;
    int stored = 0;
    int failedNotes = 0;
    // What failed of the attachments of notes stored: it counts only if the notes stay.
    int unreadableFiles = 0;
    int failedFiles = 0;
    int failedRecords = 0;
    // Asked at each failure: a batch undone gives back the space its files took.
    bool diskFull = false;
    QString commitError;
    // What the file system said of the first attachment file that could not be written.
    QString fileError;
    QStringList writtenFiles;
    const QString database = notes->database()->db().databaseName();
    {
        WriteBatch batch(m_store, ChangeOrigin::Import);
        QList<Note> batchNotes;
        batchNotes.reserve(m_pending.size());
        for (const Pending &pending : std::as_const(m_pending))
            batchNotes.append(pending.note);
        const QList<bool> inserted = notes->insertAll(batchNotes);
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            if (!inserted.at(i)) {
                ++failedNotes;
                diskFull = diskFull || ImportRun::hasNoRoom(database);
                continue;
            }
            ++imported;
            for (const PendingAttachment &attachment : m_pending.at(i).attachments) {
                const QByteArray bytes =
                    attachment.file.isEmpty() ? attachment.bytes : readBytes(attachment.file);
                if (bytes.isEmpty()) {
                    // A file of the archive that was there a moment ago cannot be read.
                    if (!attachment.file.isEmpty())
                        ++unreadableFiles;
                    continue;
                }
                // The file first: a record is stored only with its file.
                QString saveError;
                if (!attachments->saveFile(attachment.record.id, bytes, &saveError)) {
                    ++failedFiles;
                    if (fileError.isEmpty())
                        fileError = saveError;
                    diskFull =
                        diskFull || ImportRun::hasNoRoom(Platform::attachmentsDir(), bytes.size());
                    continue;
                }
                if (!attachments->insert(attachment.record)) {
                    diskFull = diskFull || ImportRun::hasNoRoom(database);
                    QFile::remove(AttachmentRepository::filePath(attachment.record.id));
                    ++failedRecords;
                    continue;
                }
                writtenFiles.append(attachment.record.id);
                ++stored;
            }
        }
        if (!batch.commit()) {
            // The notes and attachment records are gone again; so must be their files. Each
            // note of the batch failed, and what failed of its attachments with it.
            diskFull = diskFull || ImportRun::hasNoRoom(database);
            for (const QString &id : std::as_const(writtenFiles))
                QFile::remove(AttachmentRepository::filePath(id));
            commitError = batch.errorText();
            failedNotes += imported;
            imported = 0;
            stored = 0;
            unreadableFiles = 0;
            failedFiles = 0;
            failedRecords = 0;
        }
    }
    ImportResult &result = m_run->result();
    result.imported += imported;
    result.attachments += stored;
    result.errors += unreadableFiles;
    m_run->writesFailed(ImportRun::Item::Note, failedNotes, diskFull, commitError);
    m_run->writesFailed(ImportRun::Item::Attachment, failedFiles + failedRecords, diskFull,
                        fileError);
    m_pending.clear();
}

void ImportWriter::finish(const QList<QString> &madeNotebooks)
{
    flush();
    if (!m_run->result().stopped || madeNotebooks.isEmpty())
        return;
    NotebookRepository *notebooks = m_store->notebooks();
    int removed = 0;
    int failed = 0;
    QString errorText;
    {
        WriteBatch batch(m_store, ChangeOrigin::Import);
        for (const QString &id : madeNotebooks) {
            QString reason;
            if (notebooks->softDeleteIfEmpty(id, &reason)) {
                ++removed;
            } else if (!reason.isEmpty()) {
                ++failed;
                if (errorText.isEmpty())
                    errorText = reason;
            }
        }
        // Undone as a whole: those it removed are there again.
        if (!batch.commit()) {
            failed += removed;
            errorText = batch.errorText();
        }
    }
    if (failed == 0)
        return;
    // Said, not counted as notes that failed: the notes the import stored are all there.
    ImportResult &result = m_run->result();
    if (!result.error.isEmpty())
        result.error += QLatin1Char('\n');
    result.error += failed == 1 ? QStringLiteral("The import was stopped, and an empty notebook "
                                                 "it had made could not be removed: %1")
                                      .arg(errorText)
                                : QStringLiteral("The import was stopped, and %1 empty notebooks "
                                                 "it had made could not be removed: %2")
                                      .arg(QLocale().toString(failed), errorText);
}
