// SPDX-License-Identifier: MIT
#include "services/samplenotesloader.h"

#include "document/taskextractor.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/preferencesrepository.h"
#include "tests/libs/account/support/memorytokenstore.h"
#include "tests/support/temporarydatadir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Preference key that the welcome step sets once it has run. The tests read it, remove it or reset
// it to false to decide whether the welcome notes get inserted again.
const QString HasSeenWelcome = QStringLiteral("has_seen_welcome");

// Expected titles of the seven sample notes, in the order getAll returns them after the welcome
// notes are filtered out. Index i pairs with SampleDaysAgo[i].
const QStringList SampleTitles = {
    QStringLiteral("Things to Remember"),
    QStringLiteral("Weekly Team Sync - Project Atlas"),
    QStringLiteral("Weekly Journal - Friday Check-In"),
    QStringLiteral("Clipped Article - New Noise-Canceling Headphones Reviewed"),
    QStringLiteral("Gadget Notes - Portable E-Ink Tablet"),
    QStringLiteral("Dinner Recipe - Sheet Pan Lemon Chicken"),
    QStringLiteral("Book Draft - Chapter 4: The Cost of Convenience"),
};
// Age in days of each sample note, by index into SampleTitles. For example, entry 3 means the
// fourth title must be dated eight days back, less up to 11 hours.
const int SampleDaysAgo[] = {0, 1, 2, 8, 14, 21, 28};

// Parses a note body as a JSON array of Delta operations. A body that is not a JSON array yields
// an empty array, so the counts built on it come out as zero.
QJsonArray opsOf(const QString &body)
{
    return QJsonDocument::fromJson(body.toUtf8()).array();
}

/// The "\n" operations of a body that carry `attribute` with `value`.
int linesWith(const QString &body, const QString &attribute, const QJsonValue &value)
{
    // Block formats such as header, list or blockquote sit on the "\n" operation that ends a line,
    // not on the text before it. For example, "## Title" gives one such operation, so
    // linesWith(body, "header", 2) returns 1.
    const QJsonArray ops = opsOf(body);
    return int(std::count_if(ops.begin(), ops.end(), [&](const QJsonValue &op) {
        const QJsonObject object = op.toObject();
        // A plain line end has no attributes object, so the lookup yields an undefined value that
        // never equals a real one, and the line is not counted.
        return object.value(QLatin1String("insert")) == QLatin1String("\n") &&
               object.value(QLatin1String("attributes")).toObject().value(attribute) == value;
    }));
}

// Returns a pointer into the caller's list, valid only while that list lives. With duplicate
// titles the first match wins, and nullptr comes back when no title matches.
const Note *findByTitle(const QList<Note> &notes, const QString &title)
{
    for (const Note &note : notes) {
        if (note.title() == title)
            return &note;
    }
    return nullptr;
}

} // namespace

/**
 * The built-in notes: the sample notes' Markdown dialect line by line, the
 * seven sample notes, and the welcome notes of the first run, in a real store.
 */
class TestSampleNotesLoader : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, giving it an empty data directory and a started state that
    // already holds the three welcome notes.
    void init();
    // Runs after each test function and tears down in reverse order of init.
    void cleanup();

    // Rows pair a Markdown input with the exact compact Delta JSON expected for it.
    void markdownToDelta_data();
    void markdownToDelta();
    void sampleNotesInOrderAndDated();
    void sampleNotesKeepTheirStructure();
    void sampleNotesEveryCall();
    void withoutStoreNothingHappens();
    void welcomeNotesOnceAndAlreadySynced();
    void welcomeNotesAgainWhenThePreferenceIsGone();
    void welcomeNotesTeachTodosAndSearch();
    void welcomeNotesOnceWhateverKillsTheFirstStart();

private:
    // Temporary data location for one test. It is built before m_state and released after it.
    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<AppState> m_state;
};

void TestSampleNotesLoader::init()
{
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    m_state = std::make_unique<AppState>();
    // An in-memory token store keeps account tokens off any persistent storage during the tests.
    m_state->setTokenStore(std::make_unique<AccountTest::MemoryTokenStore>());
    // The hook must be set before initialize, which is why every test starts with three notes and
    // the welcome preference already true.
    m_state->setWelcomeNotesHook(&SampleNotesLoader::insertWelcomeNotesIfFirstRun);
    // Start-up itself inserts the welcome notes once.
    QVERIFY(m_state->initialize());
}

void TestSampleNotesLoader::cleanup()
{
    // The state is released first so that nothing it opened outlives the directory it used.
    m_state.reset();
    m_dataDir.reset();
}

void TestSampleNotesLoader::markdownToDelta_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("body");

    // Each line becomes a text operation followed by a "\n" operation carrying the line's block
    // format. Keys come out sorted, so "attributes" precedes "insert".
    QTest::newRow("level-2 heading") << "## Title"
                                     << R"([{"insert":"Title"},)"
                                        R"({"attributes":{"header":2},"insert":"\n"}])";
    QTest::newRow("level-1 and level-3 headings")
        << "# One\n### Three"
        << R"([{"insert":"One"},{"attributes":{"header":1},"insert":"\n"},)"
           R"({"insert":"Three"},{"attributes":{"header":3},"insert":"\n"}])";
    // A hash sign starts a heading only when a blank follows it, so "#hashtag" stays plain text.
    QTest::newRow("hash without blank is text") << "#hashtag"
                                                << R"([{"insert":"#hashtag"},{"insert":"\n"}])";
    QTest::newRow("unchecked item") << "- [ ] call back"
                                    << R"([{"insert":"call back"},)"
                                       R"({"attributes":{"list":"unchecked"},"insert":"\n"}])";
    QTest::newRow("checked item, small x") << "- [x] done"
                                           << R"([{"insert":"done"},)"
                                              R"({"attributes":{"list":"checked"},"insert":"\n"}])";
    QTest::newRow("checked item, capital X")
        << "- [X] done"
        << R"([{"insert":"done"},{"attributes":{"list":"checked"},"insert":"\n"}])";
    QTest::newRow("bullets with dash and star")
        << "- one\n* two"
        << R"([{"insert":"one"},{"attributes":{"list":"bullet"},"insert":"\n"},)"
           R"({"insert":"two"},{"attributes":{"list":"bullet"},"insert":"\n"}])";
    // Only one block marker is read per line, so after "> " the "- " remains literal text.
    QTest::newRow("quote keeps a later marker as text")
        << "> - not a list"
        << R"([{"insert":"- not a list"},{"attributes":{"blockquote":true},"insert":"\n"}])";
    QTest::newRow("numbered item") << "12. twelfth"
                                   << R"([{"insert":"twelfth"},)"
                                      R"({"attributes":{"list":"ordered"},"insert":"\n"}])";
    QTest::newRow("numbered item with blanks around")
        << "  3.   third"
        << R"([{"insert":"third"},{"attributes":{"list":"ordered"},"insert":"\n"}])";
    // An ordered item needs a blank after the dot; "1.text" is plain text.
    QTest::newRow("number and dot without blank is text")
        << "1.text"
        << R"([{"insert":"1.text"},{"insert":"\n"}])";
    QTest::newRow("bold word in the middle")
        << "a **bold** word"
        << R"([{"insert":"a "},{"attributes":{"bold":true},"insert":"bold"},)"
           R"({"insert":" word"},{"insert":"\n"}])";
    QTest::newRow("three stars: bold and italic")
        << "***both***"
        << R"([{"attributes":{"bold":true,"italic":true},"insert":"both"},{"insert":"\n"}])";
    // An unclosed single star turns italic on up to the end of its line only, so "next" carries no
    // format.
    QTest::newRow("lone star italicises the rest of its line only")
        << "2 * 3 = 6\nnext"
        << R"([{"insert":"2 "},{"attributes":{"italic":true},"insert":" 3 = 6"},)"
           R"({"insert":"\n"},{"insert":"next"},{"insert":"\n"}])";
    QTest::newRow("unclosed bold in a bullet")
        << "- **open"
        << R"([{"attributes":{"bold":true},"insert":"open"},)"
           R"({"attributes":{"list":"bullet"},"insert":"\n"}])";
    // An empty line yields a bare "\n" operation of its own, so "first\n\nsecond" gives three line
    // ends.
    QTest::newRow("empty line between two lines")
        << "first\n\nsecond"
        << R"([{"insert":"first"},{"insert":"\n"},{"insert":"\n"},)"
           R"({"insert":"second"},{"insert":"\n"}])";
    // A trailing line break closes the last line instead of opening an empty one.
    QTest::newRow("final line break adds no line") << "only\n"
                                                   << R"([{"insert":"only"},{"insert":"\n"}])";
    // A list prefix with no text still yields one formatted line end.
    QTest::newRow("bare prefix gives an empty list line")
        << "- "
        << R"([{"attributes":{"list":"bullet"},"insert":"\n"}])";
    // Non-ASCII letters must survive unchanged on both sides of the bold run.
    QTest::newRow("non-ASCII text") << "Grüße **größer**"
                                    << R"([{"insert":"Grüße "},)"
                                       R"({"attributes":{"bold":true},"insert":"größer"},)"
                                       R"({"insert":"\n"}])";
}

void TestSampleNotesLoader::markdownToDelta()
{
    QFETCH(QString, markdown);
    QFETCH(QString, body);
    // The comparison is on exact strings, so key order, spacing and escaping of the output all
    // matter.
    QCOMPARE(SampleNotesLoader::markdownToDelta(markdown), body);
}

void TestSampleNotesLoader::sampleNotesInOrderAndDated()
{
    // Clock readings taken before and after the call bound the window that each createdAt must
    // fall into.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    QCOMPARE(SampleNotesLoader::loadSampleNotes(m_state->store()), 7);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    QList<Note> samples = m_state->notes()->getAll();
    // Start-up already stored the welcome notes as Synced. Dropping them leaves only the pending
    // samples.
    samples.erase(std::remove_if(samples.begin(), samples.end(),
                                 [](const Note &note) {
                                     return note.syncStatus == SyncStatus::Synced; // welcome notes
                                 }),
                  samples.end());
    QCOMPARE(samples.size(), 7);
    for (int i = 0; i < samples.size(); ++i) {
        const Note &note = samples.at(i);
        QCOMPARE(note.title(), SampleTitles.at(i)); // newest first: the table's order
        QVERIFY(note.isSample);
        QVERIFY(note.notebookId.isEmpty());
        QCOMPARE(note.syncStatus, SyncStatus::Pending);
        // A freshly loaded sample has never been edited, so all three timestamps are equal.
        QCOMPARE(note.updatedAt, note.createdAt);
        QCOMPARE(note.modifiedAt, note.createdAt);
        // Today minus the entry's days, minus 0 to 11 whole hours.
        const QDateTime latest = after.addDays(-SampleDaysAgo[i]);
        // Worked example for i = 3: createdAt must lie between before minus 8 days minus 39600
        // seconds and after minus 8 days.
        const QDateTime earliest = before.addDays(-SampleDaysAgo[i]).addSecs(-11 * 3600);
        QVERIFY2(note.createdAt >= earliest && note.createdAt <= latest,
                 qPrintable(note.createdAt.toString(Qt::ISODateWithMs)));
    }
}

void TestSampleNotesLoader::sampleNotesKeepTheirStructure()
{
    QCOMPARE(SampleNotesLoader::loadSampleNotes(m_state->store()), 7);
    const QList<Note> notes = m_state->notes()->getAll();
    // Every sample note opens with a level-2 heading, and none may keep raw dialect markers.
    for (const QString &title : SampleTitles) {
        const Note *note = findByTitle(notes, title);
        QVERIFY2(note, qPrintable(title));
        QVERIFY(note->body.contains(QLatin1String(R"("header":2)")));
        // Every marker of the dialect was turned into a format.
        const QString text = note->body;
        // A star anywhere in the stored JSON would be an emphasis or list marker left as text. The
        // string "\"## " would be a heading marker at the start of an insert.
        QVERIFY2(!text.contains(QLatin1Char('*')), qPrintable(title));
        QVERIFY2(!text.contains(QLatin1String("\"## ")), qPrintable(title));
    }

    const Note *meeting = findByTitle(notes, SampleTitles.at(1));
    // The meeting note has four level-3 section headings and three open checklist items.
    QCOMPARE(linesWith(meeting->body, QStringLiteral("header"), 3), 4);
    const QList<Task> actions =
        TaskExtractor::extract(meeting->id, meeting->body, meeting->updatedAt);
    QCOMPARE(actions.size(), 3);
    QVERIFY(std::none_of(actions.begin(), actions.end(),
                         [](const Task &task) { return task.isCompleted; }));
    QVERIFY(actions.at(0).text.startsWith(QLatin1String("Maya")));

    const Note *recipe = findByTitle(notes, SampleTitles.at(5));
    // The recipe note has six ordered steps and eight bullet items.
    QCOMPARE(linesWith(recipe->body, QStringLiteral("list"), QStringLiteral("ordered")), 6);
    QCOMPARE(linesWith(recipe->body, QStringLiteral("list"), QStringLiteral("bullet")), 8);

    const Note *draft = findByTitle(notes, SampleTitles.at(6));
    // The draft note has one quoted line and two italic runs. Italic is counted on the raw JSON
    // text.
    QCOMPARE(linesWith(draft->body, QStringLiteral("blockquote"), true), 1);
    QCOMPARE(draft->body.count(QLatin1String(R"("italic":true)")), 2);
}

void TestSampleNotesLoader::sampleNotesEveryCall()
{
    // Loading has no guard, so each call adds seven more notes: two calls plus the three welcome
    // notes make 17.
    QCOMPARE(SampleNotesLoader::loadSampleNotes(m_state->store()), 7);
    QCOMPARE(SampleNotesLoader::loadSampleNotes(m_state->store()), 7);
    QCOMPARE(m_state->notes()->getAll().size(), 3 + 14);
}

void TestSampleNotesLoader::withoutStoreNothingHappens()
{
    // With no store, loading returns 0 and the welcome step returns without effect.
    QCOMPARE(SampleNotesLoader::loadSampleNotes(nullptr), 0);
    SampleNotesLoader::insertWelcomeNotesIfFirstRun(nullptr);

    AppState notStarted;
    // A state that was never initialized makes both calls add nothing, leaving only init's three
    // notes.
    QCOMPARE(SampleNotesLoader::loadSampleNotes(notStarted.store()), 0);
    SampleNotesLoader::insertWelcomeNotesIfFirstRun(notStarted.store());
    QCOMPARE(m_state->notes()->getAll().size(), 3);
}

void TestSampleNotesLoader::welcomeNotesOnceAndAlreadySynced()
{
    // init's start-up already set the flag, so this call must add nothing.
    QVERIFY(m_state->preferences()->getBool(HasSeenWelcome, false));
    SampleNotesLoader::insertWelcomeNotesIfFirstRun(m_state->store());

    const QList<Note> notes = m_state->notes()->getAll();
    QCOMPARE(notes.size(), 3);
    // The notes come newest first. The welcome notes are stored 100 ms apart, with this title
    // created last.
    QCOMPARE(notes.at(0).title(), QStringLiteral("Welcome to Zentrio Notes"));
    QCOMPARE(notes.at(1).title(), QStringLiteral("Getting Started"));
    QCOMPARE(notes.at(2).title(), QStringLiteral("Trip Packing List"));
    QCOMPARE(notes.at(2).createdAt.msecsTo(notes.at(1).createdAt), 100);
    QCOMPARE(notes.at(1).createdAt.msecsTo(notes.at(0).createdAt), 100);
    for (const Note &note : notes) {
        QVERIFY(note.isSample);
        QCOMPARE(note.syncStatus, SyncStatus::Synced);
        QVERIFY(note.notebookId.isEmpty());
        QCOMPARE(note.updatedAt, note.createdAt);
        QCOMPARE(note.modifiedAt, note.createdAt);
        // Compact Delta JSON, its title a level-1 heading followed by an empty line.
        const QJsonArray ops = opsOf(note.body);
        QVERIFY(!ops.isEmpty());
        // Reserialising compactly must reproduce the stored body exactly, so bodies are kept as
        // compact JSON.
        QCOMPARE(QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact)), note.body);
        // Operation 0 is the title text, operation 1 ends it as a level-1 heading, and operation 2
        // is an empty plain line.
        QCOMPARE(ops.at(1).toObject().value(QLatin1String("attributes")).toObject(),
                 QJsonObject({{QStringLiteral("header"), 1}}));
        QCOMPARE(ops.at(2).toObject(),
                 QJsonObject({{QStringLiteral("insert"), QStringLiteral("\n")}}));
    }
}

void TestSampleNotesLoader::welcomeNotesAgainWhenThePreferenceIsGone()
{
    // A missing flag counts as a first run: three more notes are added, and the flag is set again.
    m_state->preferences()->remove(HasSeenWelcome);
    SampleNotesLoader::insertWelcomeNotesIfFirstRun(m_state->store());
    QCOMPARE(m_state->notes()->getAll().size(), 6);
    QVERIFY(m_state->preferences()->getBool(HasSeenWelcome, false));

    // A flag stored as false also triggers insertion, bringing the total to 9.
    m_state->preferences()->setBool(HasSeenWelcome, false);
    SampleNotesLoader::insertWelcomeNotesIfFirstRun(m_state->store());
    QCOMPARE(m_state->notes()->getAll().size(), 9);
}

void TestSampleNotesLoader::welcomeNotesTeachTodosAndSearch()
{
    const QList<Note> notes = m_state->notes()->getAll();
    const Note *packing = findByTitle(notes, QStringLiteral("Trip Packing List"));
    QVERIFY(packing);
    const QList<Task> tasks =
        TaskExtractor::extract(packing->id, packing->body, packing->updatedAt);
    // The packing list has eleven checklist lines, four of them checked.
    QCOMPARE(tasks.size(), 11);
    QCOMPARE(std::count_if(tasks.begin(), tasks.end(),
                           [](const Task &task) { return task.isCompleted; }),
             4);
    // The other two welcome notes contain no checklist lines, so they yield no tasks.
    for (const QString &title :
         {QStringLiteral("Getting Started"), QStringLiteral("Welcome to Zentrio Notes")}) {
        const Note *note = findByTitle(notes, title);
        QVERIFY(TaskExtractor::extract(note->id, note->body, note->updatedAt).isEmpty());
    }

    const Note *started = findByTitle(notes, QStringLiteral("Getting Started"));
    QCOMPARE(linesWith(started->body, QStringLiteral("header"), 1), 1);
    // The divider is an embed, so its insert is an object rather than a string.
    QVERIFY(started->body.contains(QLatin1String(R"({"insert":{"divider":true}})")));
    QVERIFY(
        started->body.contains(QLatin1String(R"({"attributes":{"bold":true},"insert":"bold"})")));
    QVERIFY(started->body.contains(
        QLatin1String(R"({"attributes":{"italic":true},"insert":"italic"})")));

    // The invitations to search name words that find the notes.
    const auto titlesFound = [this](const QString &query) {
        QStringList titles;
        for (const Note &note : m_state->notes()->search(query))
            titles << note.title();
        return titles;
    };
    QVERIFY(titlesFound(QStringLiteral("started")).contains(QStringLiteral("Getting Started")));
    QVERIFY(titlesFound(QStringLiteral("welcome"))
                .contains(QStringLiteral("Welcome to Zentrio Notes")));
}

// A first start killed at any point while it stores the welcome notes: the next start ends
// with the three of them, never more.
void TestSampleNotesLoader::welcomeNotesOnceWhateverKillsTheFirstStart()
{
    // Starts the helper program with the kill point as its only argument and waits up to 60
    // seconds. It returns false on a timeout. A kill point of 0 runs the start to the end.
    const auto runStart = [](qint64 killAt, QProcess &start) {
        start.start(QStringLiteral(INTERRUPTED_WELCOME), {QString::number(killAt)});
        return start.waitForFinished(60000);
    };
    // Opens the database at the platform path active in the enclosing TemporaryDataDir scope. It
    // returns the first column of the first row, or an invalid QVariant if opening or querying
    // fails.
    const auto stored = [](const QString &sql) {
        Database database;
        if (!database.open(Platform::databasePath()))
            return QVariant();
        QSqlQuery query(database.db());
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    };

    // A start to the end tells how many statements there are to be killed at.
    qint64 statements = 0;
    {
        NotesTest::TemporaryDataDir data;
        QProcess whole;
        QVERIFY(runStart(0, whole));
        // Per the skip message, a normal exit with code 4 means the helper found a SQLite library
        // different from the tests' own, so the run cannot be measured.
        if (whole.exitStatus() == QProcess::NormalExit && whole.exitCode() == 4)
            QSKIP("Qt's SQLite driver runs on another SQLite library than the tests");
        QCOMPARE(whole.exitCode(), 0);
        const QByteArray report = whole.readAllStandardOutput().trimmed();
        QVERIFY2(report.startsWith("statements "), report.constData());
        // The helper prints "statements N". The call mid(11) skips that 11-character prefix,
        // including its blank.
        statements = report.mid(11).toLongLong();
        QVERIFY(statements > 3);
        QCOMPARE(stored(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 3);
    }

    // Each kill point gets a fresh data directory. For N statements, this runs N pairs of starts:
    // one killed before statement k, then one allowed to finish.
    for (qint64 killAt = 1; killAt <= statements; ++killAt) {
        const QByteArray where =
            QStringLiteral("killed before statement %1 of %2").arg(killAt).arg(statements).toUtf8();
        NotesTest::TemporaryDataDir data;
        QProcess killed;
        QVERIFY2(runStart(killAt, killed), where.constData());
        // A crash exit confirms the helper was stopped before it finished.
        QVERIFY2(killed.exitStatus() == QProcess::CrashExit, where.constData());
        QProcess next;
        QVERIFY2(runStart(0, next), where.constData());
        QVERIFY2(next.exitStatus() == QProcess::NormalExit && next.exitCode() == 0,
                 where.constData());
        // After recovery there must be exactly three sample notes, neither lost nor doubled.
        QVERIFY2(stored(QStringLiteral("SELECT count(*) FROM notes WHERE is_sample = 1")).toInt() ==
                     3,
                 where.constData());
        // The flag must be stored as the text "1" once the recovering start has finished.
        QVERIFY2(stored(QStringLiteral("SELECT value FROM preferences "
                                       "WHERE key = 'has_seen_welcome'"))
                         .toString() == QLatin1String("1"),
                 where.constData());
    }
}

// QTEST_MAIN supplies main, which runs every private slot with init and cleanup around each.
QTEST_MAIN(TestSampleNotesLoader)
#include "tst_samplenotesloader.moc"
