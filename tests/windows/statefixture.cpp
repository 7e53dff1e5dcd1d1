// SPDX-License-Identifier: MIT
#include "tests/windows/statefixture.h"

#include "services/samplenotesloader.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/libs/account/support/memorytokenstore.h"
#include "tests/state/fakeserviceenvironment.h"
#include "tests/state/storeddata.h"
#include "tests/support/temporarydatadir.h"
#include "windows/notewindow/notewindows.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using AccountTest::FakeAccountServer;
using AccountTest::MemoryTokenStore;

namespace NotesTest {

// If the server does not start, or the state fails to initialize, the constructor returns early.
// The state and note windows are then left null, and state() reports the failure.
StateFixture::StateFixture()
    : m_dataDir(std::make_unique<TemporaryDataDir>())
    , m_server(std::make_unique<FakeAccountServer>())
{
    if (!m_server->start())
        return;
    m_services = std::make_unique<FakeServiceEnvironment>(*m_server);

    auto state = std::make_unique<AppState>();
    state->setTokenStore(std::make_unique<MemoryTokenStore>());
    // The welcome-notes hook is set before initialize, so initialize can insert the welcome notes
    // on a first run.
    state->setWelcomeNotesHook(&SampleNotesLoader::insertWelcomeNotesIfFirstRun);
    if (!state->initialize())
        return;
    m_state = std::move(state);
    // The note windows' keeper is made on the state only after the state initialized.
    m_noteWindows = std::make_unique<NoteWindows>(m_state.get());
}

StateFixture::~StateFixture()
{
    // The state goes before the services environment. The remaining members are destroyed in
    // reverse order of declaration, so the data directory goes last.
    destroyState();
    m_services.reset();
}

void StateFixture::destroyState()
{
    // The state is reset before the keeper of the note windows.
    m_state.reset();
    m_noteWindows.reset();
}

QString StateFixture::bodyOf(const QString &text)
{
    QJsonArray ops;
    // The text gets one insert op with a line feed added. For example, "a" gives
    // [{"insert":"a\n"}], and line feeds inside the text stay in that same op.
    ops.append(QJsonObject{{QStringLiteral("insert"), text + QLatin1Char('\n')}});
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

QString StateFixture::addNote(const QString &text, const QString &notebookId)
{
    return StoredData::addNote(m_state.get(), bodyOf(text), notebookId, 60);
}

QString StateFixture::addNoteWithBody(const QString &body, int minutesAgo)
{
    // The note is first stored with an empty body, then its body is replaced by an update, so any
    // string can be stored as the body.
    const QString id = StoredData::addNote(m_state.get(), bodyOf(QString()), QString(), minutesAgo);
    Note note = this->note(id);
    // Not null: the column takes an empty text, not NULL.
    note.body = body.isNull() ? QStringLiteral("") : body;
    // Returns an empty id when the update fails.
    return m_state->notes()->update(note) ? id : QString();
}

QString StateFixture::addNotebook(const QString &name)
{
    return StoredData::addNotebook(m_state.get(), name);
}

Note StateFixture::note(const QString &id) const
{
    return StoredData::note(m_state.get(), id);
}

bool StateFixture::refuseWrites()
{
    QSqlQuery query(m_state->notes()->database()->db());
    return query.exec(QStringLiteral("PRAGMA query_only = ON"));
}

bool StateFixture::exec(const QString &sql) const
{
    const QString connection = QStringLiteral("statefixture-exec");
    bool ran = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        database.setDatabaseName(Platform::databasePath());
        // A file that fails to open returns false, with no warning.
        if (database.open()) {
            QSqlQuery query(database);
            ran = query.exec(sql);
            if (!ran)
                qWarning() << "StateFixture::exec failed:" << query.lastError().text();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ran;
}

} // namespace NotesTest
