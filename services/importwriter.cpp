// SPDX-License-Identifier: MIT
#include "services/importwriter.h"

#include "services/importrun.h"
#include "services/writebatch.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/platform.h"

#include <QFile>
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

void ImportWriter::add(const Note &note, const QList<PendingAttachment> &attachments)
{
    m_pending.append({note, attachments});
    if (m_pending.size() >= BatchSize)
        flush();
}

void ImportWriter::flush()
{
    if (m_pending.isEmpty())
        return;

    NoteRepository *notes = m_store->notes();
    AttachmentRepository *attachments = m_store->attachments();
    int imported = 0;
    int stored = 0;
    int failedNotes = 0;
    // What failed of the attachments of notes stored: it counts only if the notes stay.
    int unreadableFiles = 0;
    int failedFiles = 0;
    qint64 largestFailedFile = 0;
    int failedRecords = 0;
    QString commitError;
    QStringList writtenFiles;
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
                if (!attachments->saveFile(attachment.record.id, bytes)) {
                    ++failedFiles;
                    largestFailedFile = std::max(largestFailedFile, qint64(bytes.size()));
                    continue;
                }
                if (!attachments->insert(attachment.record)) {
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
    const QString database = notes->database()->db().databaseName();
    m_run->writesFailed(ImportRun::Item::Note, failedNotes, database, 0, commitError);
    m_run->writesFailed(ImportRun::Item::Attachment, failedFiles, Platform::attachmentsDir(),
                        largestFailedFile);
    m_run->writesFailed(ImportRun::Item::Attachment, failedRecords, database);
    m_pending.clear();
}
