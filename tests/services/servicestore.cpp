// SPDX-License-Identifier: MIT
#include "tests/services/servicestore.h"

#include "state/appstate.h"
#include "storage/bodytext.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "tests/libs/account/support/memorytokenstore.h"

#include <QFile>
#include <QSqlQuery>

#include <algorithm>

namespace NotesTest {

// Gets its own temporary data directory, then open() strips the store to no notes at all.
ServiceStore::ServiceStore()
    : m_dataDir(std::make_unique<TemporaryDataDir>()), m_state(std::make_unique<AppState>())
{
    open();
}

ServiceStore::ServiceStore(const QString &dataFolder)
    : m_previousDataDir(qgetenv("NOTES_DATA_DIR"))
    , m_hadPreviousDataDir(qEnvironmentVariableIsSet("NOTES_DATA_DIR"))
    , m_dataFolderGiven(true)
{
    // The old value and whether it was set are saved above, so the destructor can put
    // NOTES_DATA_DIR back. The result of initialize() is not checked here and no notes are
    // removed: the store stays as the folder holds it.
    qputenv("NOTES_DATA_DIR", dataFolder.toUtf8());
    m_state = std::make_unique<AppState>();
    m_state->setTokenStore(std::make_unique<AccountTest::MemoryTokenStore>());
    m_state->initialize();
}

void ServiceStore::open()
{
    m_state->setTokenStore(std::make_unique<AccountTest::MemoryTokenStore>());
    if (!m_state->initialize())
        return;
    // Hard deletion, so whatever the first start inserted does not show up in the trash that
    // allNotes() reads.
    for (const Note &note : m_state->notes()->getAll())
        m_state->notes()->hardDelete(note.id);
}

ServiceStore::~ServiceStore()
{
    // The state is released before NOTES_DATA_DIR is restored, while the variable still names its
    // folder.
    m_state.reset();
    if (!m_dataFolderGiven)
        return;
    if (m_hadPreviousDataDir)
        qputenv("NOTES_DATA_DIR", m_previousDataDir);
    else
        qunsetenv("NOTES_DATA_DIR");
}

NoteStore *ServiceStore::store() const
{
    return m_state->store();
}

bool ServiceStore::isOpen() const
{
    // Also needs the temporary folder for test files, which filePath() relies on.
    return m_state->notes() != nullptr && m_files.isValid();
}

QList<Note> ServiceStore::allNotes() const
{
    QList<Note> notes = m_state->notes()->getAll();
    notes.append(m_state->notes()->getDeleted());
    // std::sort is not stable, so notes with equal createdAt come back in no fixed order.
    std::sort(notes.begin(), notes.end(),
              [](const Note &a, const Note &b) { return a.createdAt < b.createdAt; });
    return notes;
}

QList<Notebook> ServiceStore::allNotebooks() const
{
    QList<Notebook> notebooks;
    QSqlQuery query(m_state->notes()->database()->db());
    // Ids come straight from the table, so the order is created_at, then name. Each notebook is
    // still loaded through the repository.
    query.exec(QStringLiteral("SELECT id FROM notebooks ORDER BY created_at, name"));
    while (query.next()) {
        if (const std::optional<Notebook> notebook =
                m_state->notebooks()->getById(query.value(0).toString()))
            notebooks.append(*notebook);
    }
    return notebooks;
}

QString plainTextOf(const Note &note)
{
    return BodyText::plainText(note.body);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Short-circuits: a failed open, a short write or a failed flush each give false.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be read and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace NotesTest
