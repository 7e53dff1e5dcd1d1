// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"
#include "storage/notebook.h"
#include "tests/support/temporarydatadir.h"

#include <QList>
#include <QTemporaryDir>

#include <memory>

class AppState;
class NoteStore;

namespace NotesTest {

/**
 * A fresh store behind an application state for the import, export and
 * backup tests: its own data directory, the account tokens in memory, and
 * without the welcome notes that the first start inserts. Beside it, a
 * folder for the archives and exported files a test makes.
 */
class ServiceStore
{
public:
    ServiceStore();
    /// The store of the data directory `dataFolder` (a full disk, say), as it is there;
    /// NOTES_DATA_DIR names the folder while the object lives.
    explicit ServiceStore(const QString &dataFolder);
    ~ServiceStore();

    ServiceStore(const ServiceStore &) = delete;
    ServiceStore &operator=(const ServiceStore &) = delete;

    /// Whether the store opened; check it first.
    bool isOpen() const;
    AppState *state() const { return m_state.get(); }
    /// The state's note store, for the services.
    NoteStore *store() const;

    /// Every note, the trash included, oldest creation first.
    QList<Note> allNotes() const;
    /// Every notebook, deleted ones included.
    QList<Notebook> allNotebooks() const;

    /// A path in the folder for the test's own files.
    QString filePath(const QString &name) const { return m_files.filePath(name); }

private:
    void open();

    std::unique_ptr<TemporaryDataDir> m_dataDir;
    QByteArray m_previousDataDir; ///< NOTES_DATA_DIR before a data folder of the test's own
    bool m_hadPreviousDataDir = false;
    bool m_dataFolderGiven = false;
    std::unique_ptr<AppState> m_state;
    QTemporaryDir m_files;
};

/// The plain text of a note body.
QString plainTextOf(const Note &note);

/// Writes the bytes to a new or emptied file; false when that fails.
bool writeFile(const QString &path, const QByteArray &bytes);
/// The bytes of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace NotesTest
