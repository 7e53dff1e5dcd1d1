// SPDX-License-Identifier: MIT
#include "statefixture.h"

#include "appstate.h"
#include "fakeaccountserver.h"
#include "fakeserviceenvironment.h"
#include "memorytokenstore.h"
#include "notebookrepository.h"
#include "noterepository.h"
#include "temporarydatadir.h"
#include "uuidgenerator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using AccountTest::FakeAccountServer;
using AccountTest::MemoryTokenStore;

namespace NotesTest {

StateFixture::StateFixture()
    : m_dataDir(std::make_unique<TemporaryDataDir>())
    , m_server(std::make_unique<FakeAccountServer>())
{
    if (!m_server->start())
        return;
    m_services = std::make_unique<FakeServiceEnvironment>(*m_server);

    auto state = std::make_unique<AppState>();
    state->setTokenStore(std::make_unique<MemoryTokenStore>());
    if (state->initialize())
        m_state = std::move(state);
}

StateFixture::~StateFixture()
{
    destroyState();
    m_services.reset();
}

void StateFixture::destroyState()
{
    m_state.reset();
}

QString StateFixture::bodyOf(const QString &text)
{
    QJsonArray ops;
    ops.append(QJsonObject{{QStringLiteral("insert"), text + QLatin1Char('\n')}});
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

QString StateFixture::addNote(const QString &text, const QString &notebookId)
{
    Note note;
    note.id = UuidGenerator::create();
    note.notebookId = notebookId;
    note.body = bodyOf(text);
    note.createdAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    return m_state->notes()->insert(note) ? note.id : QString();
}

QString StateFixture::addNoteWithBody(const QString &body)
{
    const QString id = addNote(QString());
    Note note = this->note(id);
    // Not null: the column takes an empty text, not NULL.
    note.body = body.isNull() ? QStringLiteral("") : body;
    return m_state->notes()->update(note) ? id : QString();
}

QString StateFixture::addNotebook(const QString &name)
{
    Notebook notebook;
    notebook.id = UuidGenerator::create();
    notebook.name = name;
    notebook.createdAt = QDateTime::currentDateTimeUtc();
    notebook.updatedAt = notebook.createdAt;
    return m_state->notebooks()->insert(notebook) ? notebook.id : QString();
}

Note StateFixture::note(const QString &id) const
{
    return m_state->notes()->getById(id).value_or(Note());
}

} // namespace NotesTest
