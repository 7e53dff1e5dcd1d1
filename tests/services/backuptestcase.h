// SPDX-License-Identifier: MIT
#pragma once

#include "storage/attachment.h"
#include "storage/note.h"
#include "storage/notebook.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace NotesTest {
class ServiceStore;
} // namespace NotesTest

namespace BackupTest {

/// The time the records a test makes are made around.
inline const QDateTime Base = QDateTime(QDate(2025, 5, 1), QTime(9, 30, 15, 250), Qt::UTC);

/// A notebook made `minutes` after Base.
Notebook makeNotebook(const QString &name, int minutes);
/// A synced note of one line of text, made `minutes` after Base.
Note makeNote(const QString &text, const QString &notebookId, int minutes);
/// A picture's record for the note, made at Base.
Attachment makeAttachment(const QString &noteId, const QString &filename);
/// Every byte value, so that nothing along the way may treat the file as text.
QByteArray binaryBytes(int size);

/**
 * What the backup tests share: each test case backs up and restores a fresh store
 * of its own, with a folder for the archives that outlives the stores a test
 * replaces.
 */
class BackupTestCase : public QObject
{
    Q_OBJECT

public:
    BackupTestCase();
    ~BackupTestCase() override;

protected:
    /// Fills the store: two notebooks (one deleted), three notes (one in the trash), two
    /// attachments of the first note.
    void fillStore();
    /// Unpacks an archive into a new folder; its path, or empty.
    QString unpack(const QString &archive);

    std::unique_ptr<NotesTest::ServiceStore> m_store;
    std::unique_ptr<QTemporaryDir> m_unpacked;
    QTemporaryDir m_archives; ///< outlives the stores a test replaces

private slots:
    void init();
    void cleanup();
};

} // namespace BackupTest
