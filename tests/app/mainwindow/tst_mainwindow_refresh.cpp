// SPDX-License-Identifier: MIT
// The main window's note list, status bar count and sidebar after changes of the store:
// equal to a fresh read after every kind of change, whichever list is shown and whether the
// list is read on the window's thread or off it, and refreshed once for a batch of changes,
// after its transaction.

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "editor/noteeditor.h"
#include "services/archiveworker.h"
#include "services/writebatch.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "windows/common/notelistcontroller.h"

#include <QLabel>
#include <QLineEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

using NotesTest::MainWindowFixture;

namespace {

/// Counts the statements a connection runs that count the notes of the sidebar.
class CountStatements
{
public:
    explicit CountStatements(sqlite3 *connection) : m_connection(connection)
    {
        if (m_connection)
            sqlite3_trace_v2(m_connection, SQLITE_TRACE_STMT, &CountStatements::onStatement, this);
    }
    ~CountStatements()
    {
        if (m_connection)
            sqlite3_trace_v2(m_connection, 0, nullptr, nullptr);
    }
    CountStatements(const CountStatements &) = delete;
    CountStatements &operator=(const CountStatements &) = delete;

    bool isWatching() const { return m_connection != nullptr; }
    int counted() const { return m_counted; }
    /// What `read` runs is not counted.
    template<typename Read>
    auto unwatched(Read read)
    {
        m_ignoring = true;
        auto result = read();
        m_ignoring = false;
        return result;
    }

private:
    static int onStatement(unsigned, void *context, void *statement, void *)
    {
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        auto *counter = static_cast<CountStatements *>(context);
        if (!counter->m_ignoring && sql &&
            (std::strstr(sql, "GROUP BY notebook_id") ||
             std::strstr(sql, "count(*) FROM notes WHERE deleted_at IS NOT NULL")))
            ++counter->m_counted;
        return 0;
    }

    sqlite3 *m_connection;
    std::atomic<int> m_counted{0};
    std::atomic<bool> m_ignoring{false};
};

} // namespace

class TestMainWindowRefresh : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listEqualsAFreshRead_data();
    void listEqualsAFreshRead();
    void startUpShowsTheFirstScreenFirst_data();
    void startUpShowsTheFirstScreenFirst();
    void batchIsShownOnceAfterItsTransaction();
    void rolledBackBatchLeavesNoRows();

private:
    NoteListWidget *list() const { return m_fixture->part<NoteListWidget>("noteList"); }
    /// The same for a fresh read of what the list shows: `view` is "all", "notebook" (the
    /// current notebook), "search" (the search field's text) or "steno".
    QStringList freshRows(const QString &view) const;
    /// The sidebar's counts by row name, and the same from a fresh read.
    QMap<QString, int> sidebarCounts() const;
    QMap<QString, int> freshCounts() const;
    QString statusText() const;

    std::unique_ptr<MainWindowFixture> m_fixture;
    QString m_work;
};

void TestMainWindowRefresh::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->startEmptyState());
    m_work = m_fixture->addNotebook(QStringLiteral("Work"));
}

void TestMainWindowRefresh::cleanup()
{
    m_fixture.reset();
}

QStringList TestMainWindowRefresh::freshRows(const QString &view) const
{
    NoteRepository *notes = m_fixture->state()->notes();
    QList<NoteSummary> read;
    if (view == QLatin1String("notebook"))
        read = notes->summariesByNotebook(m_fixture->state()->currentNotebookId());
    else if (view == QLatin1String("search"))
        read = notes->searchSummaries(m_fixture->part<QLineEdit>("searchEdit")->text().trimmed());
    else
        read = notes->summaries();
    if (view == QLatin1String("steno"))
        std::reverse(read.begin(), read.end());
    QStringList rows;
    for (const NoteSummary &summary : std::as_const(read)) {
        const QString shownTitle = !summary.title.isEmpty()     ? summary.title
                                   : !summary.preview.isEmpty() ? summary.preview
                                                                : QStringLiteral("Untitled");
        rows << summary.id + QLatin1Char(' ') + shownTitle;
    }
    return rows;
}

QMap<QString, int> TestMainWindowRefresh::sidebarCounts() const
{
    auto *sidebar = m_fixture->part<NotebookListWidget>("notebookList");
    QMap<QString, int> counts;
    for (int row = 0; row < sidebar->count(); ++row) {
        const QListWidgetItem *item = sidebar->item(row);
        if (item->data(NotebookListWidget::CountRole).isValid())
            counts.insert(item->data(NotebookListWidget::NameRole).toString(),
                          item->data(NotebookListWidget::CountRole).toInt());
    }
    return counts;
}

QMap<QString, int> TestMainWindowRefresh::freshCounts() const
{
    NoteRepository *notes = m_fixture->state()->notes();
    const QHash<QString, int> byNotebook = notes->countByNotebook();
    return {{QStringLiteral("All Notes"), byNotebook.value(QString())},
            {QStringLiteral("Work"), byNotebook.value(m_work)},
            {QStringLiteral("Trash"), int(notes->getDeleted().size())}};
}

QString TestMainWindowRefresh::statusText() const
{
    QStringList texts;
    for (const QLabel *label : m_fixture->window()->statusBar()->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

void TestMainWindowRefresh::listEqualsAFreshRead_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("readElsewhere"); ///< the list as a large one: off the thread
    const QStringList changes = {
        "note added", "body changed", "dated back",      "moved to a notebook", "trashed",
        "restored",   "purged",       "saved in window", "sync batch",          "transaction",
    };
    for (const QString view : {"all", "notebook", "search", "steno"}) {
        for (const QString &change : changes) {
            QTest::addRow("%s, %s", qPrintable(view), qPrintable(change))
                << view << change << false;
            if (view != QLatin1String("search"))
                QTest::addRow("%s, %s, read elsewhere", qPrintable(view), qPrintable(change))
                    << view << change << true;
        }
    }
}

// Whatever changed the notes, and however the window got its rows (read again, moved in
// place, searched off its thread), the list, its count and the sidebar end up as a fresh
// read gives them.
void TestMainWindowRefresh::listEqualsAFreshRead()
{
    QFETCH(QString, view);
    QFETCH(QString, change);
    QFETCH(bool, readElsewhere);
    NoteRepository *notes = m_fixture->state()->notes();
    const QString shown = m_fixture->addNote({"Plan the trip", "tickets"}, m_work, 5);
    const QString other = m_fixture->addNote({"Trip budget"}, QString(), 10);
    const QString third = m_fixture->addNote({"Shopping list", "trip snacks"}, m_work, 15);
    const QString trashed = m_fixture->addNote({"Old trip notes"}, QString(), 20);
    m_fixture->addNote({"Unrelated"}, QString(), 25);
    QVERIFY(notes->softDelete(trashed));
    if (view == QLatin1String("steno"))
        m_fixture->state()->preferences()->setBool(QStringLiteral("steno_mode"), true);
    MainWindow *window = m_fixture->showWindow(shown);
    QVERIFY(window);
    if (view == QLatin1String("notebook"))
        window->switchNotebook(m_work);
    if (view == QLatin1String("search")) {
        m_fixture->part<QLineEdit>("searchEdit")->setText(QStringLiteral("trip"));
        window->refreshNoteList();
    }
    QTRY_COMPARE(m_fixture->listedRows(), freshRows(view));
    if (readElsewhere)
        window->findChild<NoteListController *>()->setReadHereAtMostMs(-1);
    std::optional<CountStatements> countsHere;
    if (readElsewhere)
        countsHere.emplace(notes->database()->nativeHandle());

    const auto noteWith = [&](const QString &id, const QStringList &lines, int minutesAgo) {
        Note note = m_fixture->note(id);
        note.body = MainWindowFixture::bodyOf(lines);
        note.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        return note;
    };
    if (change == QLatin1String("note added")) {
        m_fixture->addNote({"Trip photos"}, m_work, 1);
    } else if (change == QLatin1String("body changed")) {
        QVERIFY(notes->update(noteWith(third, {"Trip shopping", "more"}, 2)));
    } else if (change == QLatin1String("dated back")) {
        QVERIFY(notes->update(noteWith(shown, {"Plan the trip", "tickets"}, 60)));
    } else if (change == QLatin1String("moved to a notebook")) {
        QVERIFY(notes->moveToNotebook(other, m_work));
    } else if (change == QLatin1String("trashed")) {
        QVERIFY(notes->softDelete(third));
    } else if (change == QLatin1String("restored")) {
        QVERIFY(notes->restore(trashed));
    } else if (change == QLatin1String("purged")) {
        QVERIFY(notes->hardDelete(trashed));
        QVERIFY(notes->hardDelete(other));
    } else if (change == QLatin1String("saved in window")) {
        m_fixture->typeAtEnd(QStringLiteral(" and the trip home"));
        window->saveCurrentNote();
    } else if (change == QLatin1String("sync batch")) {
        // Written in one transaction of the sync's, announced once after it.
        Database *database = notes->database();
        QVERIFY(database->transaction());
        {
            const ChangeScope scope(database, ChangeOrigin::Sync);
            QVERIFY(notes->update(noteWith(other, {"Trip budget", "revised"}, 1)));
            QVERIFY(notes->moveToNotebook(third, QString()));
        }
        QVERIFY(database->commit());
    } else {
        QSqlDatabase db = notes->database()->db();
        QVERIFY(db.transaction());
        m_fixture->addNote({"Trip one"}, m_work, 3);
        m_fixture->addNote({"Trip two"}, QString(), 4);
        QVERIFY(notes->softDelete(other));
        QVERIFY(db.commit());
    }

    QTRY_COMPARE(m_fixture->listedRows(), freshRows(view));
    const auto fresh = [&] {
        return countsHere ? countsHere->unwatched([&] { return freshCounts(); }) : freshCounts();
    };
    QTRY_COMPARE(sidebarCounts(), fresh());
    const int count = int(freshRows(view).size());
    QVERIFY2(statusText().contains(
                 QStringLiteral("(%1 %2)").arg(count).arg(count == 1 ? "note" : "notes")),
             qPrintable(statusText()));
    // A large list's counts come with it, read off the window's thread as well.
    if (countsHere) {
        QVERIFY(countsHere->isWatching());
        QCOMPARE(countsHere->counted(), 0);
    }
}

void TestMainWindowRefresh::startUpShowsTheFirstScreenFirst_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("shownRow"); ///< the row of the note shown last, newest first
    QTest::newRow("the last note on the first screen") << "all" << 3;
    QTest::newRow("the last note further down") << "all" << 150;
    QTest::newRow("a notebook") << "notebook" << 2;
    QTest::newRow("steno mode") << "steno" << 196;
}

// A long list shows its first screen at once and the rest (with the counts) once that is
// painted; a note shown last further down has the whole list read at once, to be selected.
// Either way the window ends up as a fresh read gives it.
void TestMainWindowRefresh::startUpShowsTheFirstScreenFirst()
{
    QFETCH(QString, view);
    QFETCH(int, shownRow);
    QStringList ids;
    for (int i = 0; i < 200; ++i)
        ids << m_fixture->addNote({QStringLiteral("Note %1").arg(i)}, i % 2 ? m_work : QString(),
                                  i + 1);
    if (view == QLatin1String("steno"))
        m_fixture->state()->preferences()->setBool(QStringLiteral("steno_mode"), true);
    if (view == QLatin1String("notebook"))
        m_fixture->state()->setCurrentNotebookId(m_work);
    const QString shown = ids.at(view == QLatin1String("notebook") ? 2 * shownRow + 1 : shownRow);

    MainWindow *window = m_fixture->showWindow(shown);
    QVERIFY(window);
    QCOMPARE(list()->selectedNoteId(), shown);
    QTRY_COMPARE(m_fixture->listedRows(), freshRows(view));
    QCOMPARE(list()->selectedNoteId(), shown);
    QTRY_COMPARE(sidebarCounts(), freshCounts());
    const int count = view == QLatin1String("notebook") ? 100 : 200;
    QVERIFY(statusText().contains(QStringLiteral("(%1 notes)").arg(count)));
}

// An import writes thousands of notes on its worker with the window open: the window shows
// them once the worker's batch has committed, with one refresh, not one per write.
void TestMainWindowRefresh::batchIsShownOnceAfterItsTransaction()
{
    const QString first = m_fixture->addNote({"First"}, QString(), 10);
    QVERIFY(m_fixture->showWindow(first));
    QSignalSpy listResets(list()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy sidebarResets(m_fixture->part<NotebookListWidget>("notebookList")->model(),
                             &QAbstractItemModel::modelReset);

    ArchiveWorker worker(m_fixture->state()->store());
    QSemaphore written;
    QSemaphore commit;
    QSignalSpy finished(&worker, &ArchiveWorker::finished);
    const QString notebookId = m_work;
    QVERIFY(worker.start([&](NoteStore *store, const ImportProgressCallback &) {
        ImportResult result;
        WriteBatch batch(store, ChangeOrigin::Import);
        for (int i = 0; i < 50; ++i) {
            Note note;
            note.id = UuidGenerator::create();
            note.notebookId = notebookId;
            note.body = MainWindowFixture::bodyOf({QStringLiteral("Imported %1").arg(i)});
            note.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * (20 + i));
            note.updatedAt = note.createdAt;
            note.modifiedAt = note.createdAt;
            result.imported += store->notes()->insert(note) ? 1 : 0;
        }
        written.release();
        if (!commit.tryAcquire(1, 30000))
            return result;
        batch.commit();
        return result;
    }));
    QVERIFY(written.tryAcquire(1, 30000));
    // The window goes on while the batch is open: nothing of it is shown.
    QCoreApplication::processEvents();
    QCOMPARE(listResets.count(), 0);
    QCOMPARE(m_fixture->listedIds(), QStringList{first});
    commit.release();

    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).value<ImportResult>().imported, 50);
    QTRY_COMPARE(m_fixture->listedIds().size(), 51);
    QCoreApplication::processEvents();
    QCOMPARE(listResets.count(), 1);
    QTRY_COMPARE(sidebarResets.count(), 1);
    QCOMPARE(m_fixture->listedRows(), freshRows(QStringLiteral("all")));
}

// A batch that is rolled back was never stored: the window is never told of its notes.
void TestMainWindowRefresh::rolledBackBatchLeavesNoRows()
{
    const QString first = m_fixture->addNote({"First"}, QString(), 10);
    QVERIFY(m_fixture->showWindow(first));
    QSignalSpy changed(m_fixture->state(), &AppState::notesChanged);
    ArchiveWorker worker(m_fixture->state()->store());
    QSignalSpy finished(&worker, &ArchiveWorker::finished);
    QVERIFY(worker.start([](NoteStore *store, const ImportProgressCallback &) {
        ImportResult result;
        Database *database = store->database();
        const ChangeScope scope(database, ChangeOrigin::Import);
        if (!database->transaction())
            return result;
        Note note;
        note.id = UuidGenerator::create();
        note.body = MainWindowFixture::bodyOf({QStringLiteral("Never stored")});
        note.createdAt = QDateTime::currentDateTimeUtc();
        note.updatedAt = note.createdAt;
        note.modifiedAt = note.createdAt;
        result.imported = store->notes()->insert(note) ? 1 : 0;
        database->rollback();
        return result;
    }));
    // Every batch the job committed is announced before it ends.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).value<ImportResult>().imported, 1);
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_fixture->listedIds(), QStringList{first});
    QCOMPARE(sidebarCounts(), freshCounts());
}

QTEST_MAIN(TestMainWindowRefresh)
#include "tst_mainwindow_refresh.moc"
