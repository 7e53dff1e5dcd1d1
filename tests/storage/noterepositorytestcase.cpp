// SPDX-License-Identifier: MIT
#include "tests/storage/noterepositorytestcase.h"

#include "storage/noterepository.h"
#include "tests/storage/storagefixture.h"

#include <QTest>

namespace StorageTest {

// Backslashes are escaped first, so the backslashes added later for quotes and line feeds are not
// doubled again. For example, a"b becomes [{"insert":"a\"b\n"}]. The final \n is the line feed
// that ends every body.
QString body(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    escaped.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(escaped);
}

// All times count back from a fixed noon in UTC, so results do not depend on the clock. A
// minutesAgo of 5 gives updatedAt and modifiedAt five minutes before noon, and createdAt one day
// before that.
Note makeNote(const QString &id, const QString &text, const QString &notebookId, int minutesAgo)
{
    const QDateTime time =
        QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    Note note;
    note.id = id;
    note.notebookId = notebookId;
    note.body = body(text);
    note.createdAt = time.addDays(-1);
    note.updatedAt = time;
    note.modifiedAt = time;
    return note;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

NoteRepositoryTestCase::NoteRepositoryTestCase() = default;
NoteRepositoryTestCase::~NoteRepositoryTestCase() = default;

// If the fixture is not ready, QVERIFY returns from init(), which leaves m_notes null and marks
// the test as failed.
void NoteRepositoryTestCase::init()
{
    m_fixture = std::make_unique<StorageFixture>();
    QVERIFY(m_fixture->isReady());
    m_notes = std::make_unique<NoteRepository>(m_fixture->database());
}

// The repository is released before the fixture because it holds a pointer to the fixture's
// Database.
void NoteRepositoryTestCase::cleanup()
{
    m_notes.reset();
    m_fixture.reset();
}

} // namespace StorageTest
