// SPDX-License-Identifier: MIT
#include "storage/rankfunction.h"

#include "storage/backgroundsearch.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/storage/storagefixture.h"

#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <limits>
#include <memory>

namespace {

QString body(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(escaped);
}

Note makeNote(const QString &id, const QString &text, int minutesAgo)
{
    const QDateTime time =
        QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    Note note;
    note.id = id;
    note.body = body(text);
    note.createdAt = time.addDays(-1);
    note.updatedAt = time;
    note.modifiedAt = time;
    return note;
}

} // namespace

/**
 * The rank of a search reckoned with the notes' lengths held in memory: the same figure as the
 * engine's bm25() for every match, also after notes were written since the lengths were read.
 */
class TestRankFunction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sameFigureAsTheEngine_data();
    void sameFigureAsTheEngine();
    void lengthsFollowWrites();
    void backgroundSearchRanksTheTextOfNow();

private:
    /// A read-only connection of its own to the store's file, with the rank installed.
    bool openReader();
    /// Compares notes_rank() with bm25() for every match of `query`, inside one read of the
    /// file with the lengths held; the number of matches, -1 on a difference.
    int compareRanks(const QString &query);

    std::unique_ptr<StorageTest::StorageFixture> m_fixture;
    std::unique_ptr<NoteRepository> m_notes;
    sqlite3 *m_reader = nullptr;
    RankFunction m_rank;
};

void TestRankFunction::init()
{
    m_fixture = std::make_unique<StorageTest::StorageFixture>();
    m_notes = std::make_unique<NoteRepository>(m_fixture->database());
    const QStringList texts{
        "Otter\nby the river, an otter and another otter",
        "River walk\nwe saw one otter near the old mill and walked on along the water",
        "Otters of the world",
        "The other side of the river",
        "Beaver dams and otter slides, a field guide to the river bank",
        "",
    };
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY(m_notes->insert(makeNote(QStringLiteral("n%1").arg(i), texts.at(i), i)));
}

void TestRankFunction::cleanup()
{
    sqlite3_close(m_reader);
    m_reader = nullptr;
    m_rank = RankFunction();
    m_notes.reset();
    m_fixture.reset();
}

bool TestRankFunction::openReader()
{
    const QByteArray path = Platform::databasePath().toUtf8();
    return sqlite3_open_v2(path.constData(), &m_reader, SQLITE_OPEN_READONLY, nullptr) ==
               SQLITE_OK &&
           m_rank.install(m_reader);
}

int TestRankFunction::compareRanks(const QString &query)
{
    if (sqlite3_exec(m_reader, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return -1;
    int matches = 0;
    if (m_rank.hold(m_reader, std::numeric_limits<qint64>::min(),
                    std::numeric_limits<qint64>::max())) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_reader,
                           "SELECT rowid, bm25(notes_fts), notes_rank(notes_fts) FROM notes_fts "
                           "WHERE notes_fts MATCH ?1",
                           -1, &statement, nullptr);
        const QByteArray text = query.toUtf8();
        sqlite3_bind_text(statement, 1, text.constData(), -1, SQLITE_TRANSIENT);
        while (matches >= 0 && sqlite3_step(statement) == SQLITE_ROW) {
            // The length of every match is held, and the figures are equal to the last bit.
            const bool held = m_rank.heldLength(sqlite3_column_int64(statement, 0)) >= 0;
            const bool same =
                sqlite3_column_double(statement, 1) == sqlite3_column_double(statement, 2);
            matches = held && same ? matches + 1 : -1;
        }
        sqlite3_finalize(statement);
    } else {
        matches = -1;
    }
    sqlite3_exec(m_reader, "COMMIT", nullptr, nullptr, nullptr);
    return matches;
}

void TestRankFunction::sameFigureAsTheEngine_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("matches");
    QTest::newRow("a word") << "otter" << 3;
    QTest::newRow("a prefix") << "otter*" << 4;
    QTest::newRow("a short prefix in most notes") << "th*" << 5;
    QTest::newRow("two words") << "river otter" << 3;
    QTest::newRow("a phrase") << "\"the river\"" << 3;
    QTest::newRow("either word") << "beaver OR mill" << 2;
}

void TestRankFunction::sameFigureAsTheEngine()
{
    QFETCH(QString, query);
    QFETCH(int, matches);
    QVERIFY(openReader());
    QCOMPARE(compareRanks(query), matches);
}

void TestRankFunction::lengthsFollowWrites()
{
    QVERIFY(openReader());
    QCOMPARE(compareRanks("otter"), 3);
    // Another connection writes: one note grows, one is new; the lengths are read again.
    Note grown = *m_notes->getById("n2");
    grown.body = body("Otters of the world, every kind of otter in every river and "
                      "lake, with maps and pictures of their dens");
    QVERIFY(m_notes->update(grown));
    QVERIFY(m_notes->insert(makeNote("late", "A late otter", 9)));
    QCOMPARE(compareRanks("otter"), 5);
    QCOMPARE(compareRanks("otter*"), 5);
}

// The search as you type keeps the notes' lengths between searches: a note that grew since
// the last search is ranked by its length of now.
void TestRankFunction::backgroundSearchRanksTheTextOfNow()
{
    BackgroundSearch background(m_notes.get());
    QSignalSpy finished(&background, &BackgroundSearch::finished);
    const auto searched = [&](const QString &text) {
        finished.clear();
        background.start(text);
        return finished.wait() ? finished.first().at(1).value<std::vector<qint64>>()
                               : std::vector<qint64>();
    };
    const std::vector<qint64> before = searched("otter");
    QCOMPARE(before, m_notes->searchRowIds("otter"));
    QCOMPARE(before.front(), *m_notes->rowIdOf("n0"));

    // The best match grows long: it falls behind the others.
    Note grown = *m_notes->getById("n0");
    grown.body = body(
        "Otter\nby the river, an otter and another otter, "
        "and a very long account of everything else seen that day along the banks: herons, "
        "kingfishers, ducks, swans, a heron again, reeds, willows, boats, anglers and walkers, "
        "dogs and their owners, children with nets, and the weather, which turned at noon");
    QVERIFY(m_notes->update(grown));
    const std::vector<qint64> after = searched("otter");
    QCOMPARE(after, m_notes->searchRowIds("otter"));
    QVERIFY(after.front() != *m_notes->rowIdOf("n0"));
}

QTEST_MAIN(TestRankFunction)
#include "tst_rankfunction.moc"
