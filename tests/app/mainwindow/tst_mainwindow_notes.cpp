// SPDX-License-Identifier: MIT
// The main window's notes: showing and leaving a note, the note list and its search, new
// notes and trashing. Its note controller has suites of its own (tst_notecontroller*).

#include "tests/app/mainwindow/mainwindowfixture.h"

#include "editor/editortoolbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/dateutil.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/preferencesrepository.h"
#include "storage/snapshotrepository.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/printing/noteprinter.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "windows/common/notepane.h"
#include "windows/common/unsavededits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using NotesTest::MainWindowFixture;
using NotesTest::MessageBoxSeen;

// Qt Test suite for the main window's note handling, run through a MainWindowFixture that seeds
// notebooks and notes, shows the window and reads the store back. Each test seeds data, opens the
// window on a note or on none, then acts through window slots, list selection, the search field,
// menu actions or header-bar signals. It then checks the editor, the list, the header meta line
// and the status bar against fresh reads of the store. init builds a new fixture before every test
// function and data row, and cleanup drops it, so no window or data carries over. Checks that
// follow a search or a change made outside the window use QTRY_ macros, because the list catches
// up only once the event loop runs.
class TestMainWindowNotes : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and before each of its data rows, so each row starts from its
    // own empty store.
    void init();
    // Runs after each test function or row, even when a check in it failed.
    void cleanup();

    void loadShowsNoteAndItsDetails_data();
    void loadShowsNoteAndItsDetails();
    void headerAndStatusBarCountAlike();
    void missingNoteEmptiesTheEditor();
    void autosaveStoresAfterThePause();
    void leavingANoteWithEditsStoresThemAndASnapshot();
    void viewingNeverTakesASnapshot();
    void listFollowsTheNotebookAndTheSearch();
    void searchRunsOncePerPause();
    void listStaysCurrentWithoutRereading_data();
    void listStaysCurrentWithoutRereading();
    void clearedSearchShowsChangesMadeMeanwhile();
    void clearedSearchSelectsTheShownNote();
    void sidebarCountsNotesAndTrash();
    void newNoteInTheCurrentNotebook();
    void newNoteThatTheSearchDoesNotMatch();
    void trashingMovesToTheNextNote_data();
    void trashingMovesToTheNextNote();
    void trashConfirmation_data();
    void trashConfirmation();
    void trashKeepsTheLastEdits();
    void newNoteTakesTheKeyboardFocus();
    void headerBarTrashesTheShownNote();

private:
    // Widgets are looked up by object name, so renaming "editor" or "noteList" in the window
    // breaks every check that uses these helpers.
    NoteEditor *editor() const { return m_fixture->part<NoteEditor>("editor"); }
    NoteListWidget *list() const { return m_fixture->part<NoteListWidget>("noteList"); }
    QString metaText() const;
    /// The same for a fresh read of every note, in the order the list shows them.
    QStringList storedRows(bool steno) const;
    QString chipText() const;

    // Set only between init and cleanup; every helper dereferences it, so the helpers are for use
    // inside test functions only.
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestMainWindowNotes::init()
{
    // If startEmptyState fails, the QVERIFY below fails init, and Qt Test then reports the test as
    // failed without running its body.
    m_fixture = std::make_unique<MainWindowFixture>();
    // The welcome notes would be in the way of counting rows.
    QVERIFY(m_fixture->startEmptyState());
}

void TestMainWindowNotes::cleanup()
{
    // Destroys the fixture and everything it holds before the next init makes a fresh one.
    m_fixture.reset();
}

// Uses the first QLabel child in the header bar's child order. The tests expect it to hold
// "Updated <date> · N words", or nothing when no note is shown, so a label created before it would
// change what this returns.
QString TestMainWindowNotes::metaText() const
{
    const auto labels = m_fixture->part<NoteHeaderBar>("headerBar")->findChildren<QLabel *>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// The header bar's first QPushButton is the notebook chip; the tests expect it to read the
// notebook's name or "Unorganized".
QString TestMainWindowNotes::chipText() const
{
    return m_fixture->part<NoteHeaderBar>("headerBar")->findChild<QPushButton *>()->text();
}

void TestMainWindowNotes::loadShowsNoteAndItsDetails_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("notebook"); ///< "", a name, or "deleted:<name>"
    QTest::addColumn<QString>("expectedMeta");
    QTest::addColumn<QString>("expectedChip");
    // %1 in expectedMeta is filled with the formatted update date read back from the store. The
    // word counts come from the lines: an empty line gives "0 words", "Hello" gives the singular
    // "1 word", and "Three small words" gives "3 words".
    QTest::newRow("no words, no notebook") << QStringList{QString()} << ""
                                           << "Updated %1 · 0 words"
                                           << "Unorganized";
    QTest::newRow("one word") << QStringList{"Hello"} << "Work"
                              << "Updated %1 · 1 word"
                              << "Work";
    // The notebook is soft-deleted before the window opens, yet the chip still shows its name and
    // not "Unorganized".
    QTest::newRow("deleted notebook keeps its name")
        << QStringList{"Three small words"} << "deleted:Old"
        << "Updated %1 · 3 words"
        << "Old";
}

void TestMainWindowNotes::loadShowsNoteAndItsDetails()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, notebook);
    QFETCH(QString, expectedMeta);
    QFETCH(QString, expectedChip);

    QString notebookId;
    if (!notebook.isEmpty()) {
        // "deleted:" is eight characters long, so mid(8) turns "deleted:Old" into "Old", the name
        // the notebook is created under.
        const bool deleted = notebook.startsWith(QLatin1String("deleted:"));
        notebookId = m_fixture->addNotebook(deleted ? notebook.mid(8) : notebook);
        if (deleted)
            QVERIFY(m_fixture->state()->notebooks()->softDelete(notebookId));
    }
    // An empty notebookId leaves the note outside any notebook, which is the "Unorganized" row.
    const QString noteId = m_fixture->addNote(lines, notebookId);
    // Storing false here makes the check at the end meaningful: the first item in the More actions
    // menu must show this stored value, unchecked.
    QVERIFY(m_fixture->state()->notes()->setIncludeInTodos(noteId, false));
    QVERIFY(m_fixture->showWindow(noteId));

    QCOMPARE(editor()->noteId(), noteId);
    QVERIFY(!editor()->isReadOnly());
    QVERIFY(m_fixture->part<EditorToolbar>("toolbar")->isEnabled());
    const Note stored = m_fixture->note(noteId);
    // The date comes from the stored updatedAt through the same formatter the list uses, so the
    // header and the list cannot show different dates for one note.
    QCOMPARE(metaText(), expectedMeta.arg(DateUtil::formatListDate(stored.updatedAt)));
    QCOMPARE(chipText(), expectedChip);
    QCOMPARE(list()->selectedNoteId(), noteId);

    QMenu *more = nullptr;
    // The menu button has no object name, so it is found by its tooltip; if two buttons shared
    // that tooltip, the last one would win.
    for (QToolButton *button :
         m_fixture->part<NoteHeaderBar>("headerBar")->findChildren<QToolButton *>()) {
        if (button->toolTip() == QLatin1String("More actions"))
            more = button->menu();
    }
    QVERIFY(more);
    // The stored to-do setting ticks the header bar's item.
    QVERIFY(!more->actions().first()->isChecked());
}

void TestMainWindowNotes::headerAndStatusBarCountAlike()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Three small words")});
    QVERIFY(m_fixture->showWindow(noteId));
    auto *words = m_fixture->part<QLabel>("wordsLabel");
    QVERIFY(words);
    // QVERIFY2 prints the actual meta text when the check fails.
    QVERIFY2(metaText().endsWith(QStringLiteral(" · 3 words")), qPrintable(metaText()));
    // The status bar's "Words: N" label must agree with the header's count.
    QVERIFY(words->text().startsWith(QLatin1String("Words: 3")));

    // Typing counts in both places at once.
    m_fixture->typeAtEnd(QStringLiteral(" and two"));
    // " and two" adds two words to "Three small words", so both counts go from 3 to 5 before
    // anything is stored.
    QVERIFY2(metaText().endsWith(QStringLiteral(" · 5 words")), qPrintable(metaText()));
    QVERIFY(words->text().startsWith(QLatin1String("Words: 5")));

    // Stored, the header tells the time of the store, as the list does.
    QTRY_VERIFY(m_fixture->note(noteId).version > 1);
    // Once the note is stored, the meta line carries the stored updatedAt, not the time the note
    // was loaded.
    QCOMPARE(metaText(), QStringLiteral("Updated %1 · 5 words")
                             .arg(DateUtil::formatListDate(m_fixture->note(noteId).updatedAt)));
}

void TestMainWindowNotes::missingNoteEmptiesTheEditor()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Here")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    // No note is stored under this id, so the window must fall back to an empty, read-only editor.
    window->loadNoteInEditor(QStringLiteral("no-such-note"), false);
    QVERIFY(editor()->noteId().isEmpty());
    QVERIFY(editor()->isReadOnly());
    QVERIFY(!m_fixture->part<EditorToolbar>("toolbar")->isEnabled());
    QVERIFY(metaText().isEmpty());
    // Nothing to save or snapshot then.
    window->saveCurrentNote();
    window->notePane()->saveVersionIfChanged();
    QCOMPARE(m_fixture->note(noteId).version, 1);
}

void TestMainWindowNotes::autosaveStoresAfterThePause()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Typing")});
    QVERIFY(m_fixture->showWindow(noteId));
    // The test waits up to 3 s for noteModified after typing and then reads the store; the stored
    // title must already begin with the typed text.
    QSignalSpy modified(editor(), &NoteEditor::noteModified);
    editor()->setFocus();
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), QStringLiteral(" away"));
    // The caret position is taken right after typing. If the save reloaded the editor, the caret
    // would not be here afterwards.
    const int caret = editor()->textCursor().position();
    QVERIFY(modified.wait(3000));
    QVERIFY(m_fixture->note(noteId).title().startsWith(QLatin1String("Typing away")));
    // The window's own save did not reload the editor under the user's caret.
    QCOMPARE(editor()->textCursor().position(), caret);
    // After the save the editor is no longer marked modified, so no second store follows for the
    // same text.
    QVERIFY(!editor()->isModified());
}

void TestMainWindowNotes::leavingANoteWithEditsStoresThemAndASnapshot()
{
    // The last argument differs per note (10 and 20); in these tests it decides the order in which
    // the list shows the notes.
    const QString first = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    const QString second = m_fixture->addNote({QStringLiteral("Second")}, QString(), 20);
    QVERIFY(m_fixture->showWindow(first));
    const Note before = m_fixture->note(first);

    m_fixture->typeAtEnd(QStringLiteral(" edited"));
    // The editor's delta is taken before leaving the note, so the stored body and the snapshot
    // body can be compared with exactly what was shown.
    const QString edited = editor()->saveToDelta();
    // Leaving a note with edits stores it and adds one snapshot, whose version is the stored
    // version before the edit plus one (1 becomes 2).
    list()->selectNote(second);

    QCOMPARE(editor()->noteId(), second);
    QCOMPARE(m_fixture->state()->currentNoteId(), second);
    QCOMPARE(m_fixture->note(first).body, edited);
    const QList<NoteSnapshot> snapshots = m_fixture->state()->snapshots()->getByNoteId(first);
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.at(0).body, edited);
    QCOMPARE(snapshots.at(0).version, before.version + 1);

    // Selecting the note shown changes nothing.
    const int versionOfSecond = m_fixture->note(second).version;
    // The first selection switches from the second note back to the first; the repeat selects the
    // note already shown and must not reload or save anything.
    list()->selectNote(first);
    list()->selectNote(first);
    QCOMPARE(editor()->noteId(), first);
    // The second note was only viewed, so leaving it must not raise its version.
    QCOMPARE(m_fixture->note(second).version, versionOfSecond);
}

void TestMainWindowNotes::viewingNeverTakesASnapshot()
{
    const QString first = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    const QString second = m_fixture->addNote({QStringLiteral("Second")}, QString(), 20);
    MainWindow *window = m_fixture->showWindow(first);
    QVERIFY(window);
    // The notes are only viewed, never edited, so neither switching nor closing the window may
    // create a snapshot or raise a version.
    list()->selectNote(second);
    list()->selectNote(first);
    window->close();
    QVERIFY(m_fixture->state()->snapshots()->getByNoteId(first).isEmpty());
    QVERIFY(m_fixture->state()->snapshots()->getByNoteId(second).isEmpty());
    QCOMPARE(m_fixture->note(first).version, 1);
}

void TestMainWindowNotes::listFollowsTheNotebookAndTheSearch()
{
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString report = m_fixture->addNote({QStringLiteral("Report draft")}, work, 10);
    const QString budget = m_fixture->addNote({QStringLiteral("Budget")}, work, 20);
    const QString loose = m_fixture->addNote({QStringLiteral("Loose report")}, QString(), 30);
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    // Collects the text of every label in the status bar, so the checks below do not depend on
    // which label holds the count.
    auto statusText = [window] {
        QStringList texts;
        for (QLabel *label : window->statusBar()->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    };

    // Without a search, "All Notes" lists all three notes in the order the test asserts.
    QCOMPARE(m_fixture->listedIds(), (QStringList{report, budget, loose}));
    QVERIFY(statusText().contains(QStringLiteral("All Notes (3 notes)")));

    // Switching the notebook both sets the current notebook and stores it as the lastNotebookId
    // preference.
    window->switchNotebook(work);
    QCOMPARE(m_fixture->state()->currentNotebookId(), work);
    QCOMPARE(m_fixture->state()->preferences()->get(QStringLiteral("lastNotebookId"), QString()),
             work);
    QCOMPARE(m_fixture->listedIds(), (QStringList{report, budget}));
    QVERIFY(statusText().contains(QStringLiteral("Work (2 notes)")));

    // A search looks through all notes; the label still names the notebook.
    m_fixture->part<QLineEdit>("searchEdit")->setText(QStringLiteral("  report "));
    window->refreshNoteList();
    // Only which notes match is checked, not their order, so both lists are sorted before
    // comparing.
    const auto sorted = [](QStringList ids) {
        ids.sort();
        return ids;
    };
    QTRY_COMPARE(sorted(m_fixture->listedIds()), sorted({report, loose}));
    QVERIFY(statusText().contains(QStringLiteral("Work (2 notes)")));

    // A search that finds nothing says so, in the list and the status bar.
    m_fixture->part<QLineEdit>("searchEdit")->setText(QStringLiteral("zebra"));
    window->refreshNoteList();
    // The empty search text quotes the term in curly quotes, and the list's placeholder shows the
    // same message.
    const QString nothing = QStringLiteral("No notes match \u201Czebra\u201D");
    QTRY_VERIFY(statusText().contains(nothing));
    QVERIFY(m_fixture->listedIds().isEmpty());
    QCOMPARE(list()->emptyText(), nothing);

    // Clearing the field lists the notebook again, after the pause.
    m_fixture->part<QLineEdit>("searchEdit")->clear();
    QTRY_COMPARE(m_fixture->listedIds(), (QStringList{report, budget}));
    QVERIFY(statusText().contains(QStringLiteral("Work (2 notes)")));
    QVERIFY(list()->emptyText().isEmpty());
}

// Each row is "<id> <title>", the form listedRows is compared against.
QStringList TestMainWindowNotes::storedRows(bool steno) const
{
    QStringList rows;
    for (const NoteSummary &summary : m_fixture->state()->notes()->summaries())
        rows << summary.id + QLatin1Char(' ') + summary.title;
    // The data rows call the unreversed order newest first and steno mode oldest first, so the
    // store's order is reversed when steno is on.
    if (steno)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

void TestMainWindowNotes::listStaysCurrentWithoutRereading_data()
{
    QTest::addColumn<bool>("steno");
    QTest::newRow("newest first") << false;
    QTest::newRow("steno mode, oldest first") << true;
}

// The list without a search is kept between refills: the window's own saves move their
// note in place, and any other change reads the list again. Either way it must equal a
// fresh read of the store.
void TestMainWindowNotes::listStaysCurrentWithoutRereading()
{
    QFETCH(bool, steno);
    // The preference is set before the window opens, so the first fill of the list already uses
    // the chosen order.
    m_fixture->state()->preferences()->setBool(QStringLiteral("steno_mode"), steno);
    const QString first = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    const QString second = m_fixture->addNote({QStringLiteral("Second")}, QString(), 20);
    const QString third = m_fixture->addNote({QStringLiteral("Third")}, QString(), 30);
    MainWindow *window = m_fixture->showWindow(third);
    QVERIFY(window);
    QCOMPARE(m_fixture->listedRows(), storedRows(steno));

    // The window's own save: the note becomes the newest, with its new title.
    editor()->moveCursor(QTextCursor::Start);
    // Typing "Renamed " at the start makes the title "Renamed Third".
    editor()->insertPlainText(QStringLiteral("Renamed "));
    window->saveCurrentNote();
    QCOMPARE(m_fixture->listedRows(), storedRows(steno));
    // With three notes the newest is row 0, or row 2 when steno mode lists oldest first.
    QCOMPARE(m_fixture->listedRows().at(steno ? 2 : 0), third + QStringLiteral(" Renamed Third"));
    QCOMPARE(list()->selectedNoteId(), third);

    // A change made elsewhere (a note window, sync) is read again.
    Note changed = m_fixture->note(first);
    // This update goes straight to the repository, outside the window, and dates the note 5 s in
    // the future.
    changed.body = MainWindowFixture::bodyOf({QStringLiteral("Changed elsewhere")});
    changed.updatedAt = QDateTime::currentDateTimeUtc().addSecs(5);
    QVERIFY(m_fixture->state()->notes()->update(changed));
    // The window learns of this change only through the event loop, hence QTRY.
    QTRY_COMPARE(m_fixture->listedRows(), storedRows(steno));
    QCOMPARE(m_fixture->listedRows().at(steno ? 2 : 0),
             first + QStringLiteral(" Changed elsewhere"));

    // A save by the window while another note is newer than now keeps the stored order.
    m_fixture->typeAtEnd(QStringLiteral(" again"));
    window->saveCurrentNote();
    QCOMPARE(m_fixture->listedRows(), storedRows(steno));

    // New notes and trashed notes come and go.
    const QString added = m_fixture->addNote({QStringLiteral("Added")}, QString(), 0);
    QTRY_VERIFY(m_fixture->listedIds().contains(added));
    QVERIFY(m_fixture->state()->notes()->softDelete(second));
    QTRY_COMPARE(m_fixture->listedRows(), storedRows(steno));
}

// Clearing the search shows the notes as they are now, not as they were before it.
void TestMainWindowNotes::clearedSearchShowsChangesMadeMeanwhile()
{
    const QString report = m_fixture->addNote({QStringLiteral("Report")}, QString(), 10);
    const QString other = m_fixture->addNote({QStringLiteral("Other")}, QString(), 20);
    MainWindow *window = m_fixture->showWindow(report);
    QVERIFY(window);
    QLineEdit *search = m_fixture->part<QLineEdit>("searchEdit");
    search->setText(QStringLiteral("report"));
    window->refreshNoteList();
    // From here on the search limits the list to the one note whose title matches "report".
    QTRY_COMPARE(m_fixture->listedIds(), QStringList{report});

    // Typed into the shown note while the search shows it, then a note added elsewhere.
    m_fixture->typeAtEnd(QStringLiteral(" two"));
    // The save and the new note both happen while the search is active; "Added meanwhile" does not
    // match "report".
    window->saveCurrentNote();
    const QString added = m_fixture->addNote({QStringLiteral("Added meanwhile")}, QString(), 0);
    // The 50 ms wait lets queued events run, and the search result must still hold only the
    // searched note.
    QTest::qWait(50);
    QCOMPARE(m_fixture->listedIds(), QStringList{report});

    search->clear();
    // After the search is cleared, the list is read again: the added note comes first, the saved
    // "Report two" second and "Other" last, exactly as a fresh read gives them.
    window->refreshNoteList();
    QCOMPARE(m_fixture->listedRows(), storedRows(false));
    QCOMPARE(m_fixture->listedRows(), (QStringList{added + QStringLiteral(" Added meanwhile"),
                                                   report + QStringLiteral(" Report two"),
                                                   other + QStringLiteral(" Other")}));
}

void TestMainWindowNotes::clearedSearchSelectsTheShownNote()
{
    const QString report = m_fixture->addNote({QStringLiteral("Report")}, QString(), 10);
    const QString other = m_fixture->addNote({QStringLiteral("Other")}, QString(), 20);
    MainWindow *window = m_fixture->showWindow(report);
    QVERIFY(window);
    // This local name hides the list() helper for the rest of the test.
    auto *list = m_fixture->part<NoteListWidget>("noteList");
    QCOMPARE(list->selectedNoteId(), report);

    // A search that leaves the shown note out: it stays in the editor, unselected.
    QLineEdit *search = m_fixture->part<QLineEdit>("searchEdit");
    search->setText(QStringLiteral("other"));
    window->refreshNoteList();
    QTRY_COMPARE(m_fixture->listedIds(), QStringList{other});
    QCOMPARE(editor()->noteId(), report);
    // The shown note is not among the search results, so nothing is selected, yet the editor keeps
    // that note.
    QVERIFY(list->selectedNoteId().isEmpty());

    search->clear();
    window->refreshNoteList();
    QTRY_COMPARE(m_fixture->listedIds().size(), 2);
    QCOMPARE(editor()->noteId(), report);
    QCOMPARE(list->selectedNoteId(), report);
    // The list's current row also moves back to the shown note, not only its selection.
    QCOMPARE(list->currentRow(), int(m_fixture->listedIds().indexOf(report)));
}

void TestMainWindowNotes::searchRunsOncePerPause()
{
    m_fixture->addNote({QStringLiteral("Apple pie")});
    m_fixture->addNote({QStringLiteral("Banana bread")});
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    QTimer *pause = nullptr;
    // The search pause is recognised as the window's single-shot 300 ms timer; another timer with
    // the same settings would make this pick the last one found.
    for (QTimer *timer : window->findChildren<QTimer *>()) {
        if (timer->interval() == 300 && timer->isSingleShot())
            pause = timer;
    }
    QVERIFY(pause);
    QSignalSpy searches(pause, &QTimer::timeout);

    QLineEdit *search = m_fixture->part<QLineEdit>("searchEdit");
    // Three keystrokes each restart the pause, so the search should run only once they stop.
    QTest::keyClicks(search, QStringLiteral("app"));
    // Straight after typing, both notes are still listed, which shows the search has not run yet.
    QCOMPARE(m_fixture->listedIds().size(), 2);
    QTRY_COMPARE(m_fixture->listedIds().size(), 1);
    // One timeout for three keystrokes.
    QCOMPARE(searches.count(), 1);
    // 400 ms is longer than the 300 ms pause, so a late second search would show up in the count.
    QTest::qWait(400);
    QCOMPARE(searches.count(), 1);
}

void TestMainWindowNotes::sidebarCountsNotesAndTrash()
{
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    m_fixture->addNote({QStringLiteral("One")}, work);
    const QString trashed = m_fixture->addNote({QStringLiteral("Two")}, work);
    m_fixture->addNote({QStringLiteral("Three")});
    QVERIFY(m_fixture->state()->notes()->softDelete(trashed));
    QVERIFY(m_fixture->showWindow());

    auto *sidebar = m_fixture->part<NotebookListWidget>("notebookList");
    QMap<QString, int> counts;
    for (int row = 0; row < sidebar->count(); ++row) {
        const QListWidgetItem *item = sidebar->item(row);
        // Counts are keyed by the name role, so the row order of the sidebar does not matter.
        counts.insert(item->data(NotebookListWidget::NameRole).toString(),
                      item->data(NotebookListWidget::CountRole).toInt());
    }
    // "All Notes" counts 2 because the trashed "Two" is left out; Work keeps only "One", and Trash
    // holds "Two".
    QCOMPARE(counts.value(QStringLiteral("All Notes")), 2);
    QCOMPARE(counts.value(QStringLiteral("Work")), 1);
    QCOMPARE(counts.value(QStringLiteral("Trash")), 1);
}

void TestMainWindowNotes::newNoteInTheCurrentNotebook()
{
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString old = m_fixture->addNote({QStringLiteral("Old")}, work);
    MainWindow *window = m_fixture->showWindow(old);
    QVERIFY(window);
    window->switchNotebook(work);
    // Edits made to the old note before creating a new one must be stored, as checked at the end.
    m_fixture->typeAtEnd(QStringLiteral(" but edited"));

    window->onNewNote();
    const QString created = editor()->noteId();
    QVERIFY(!created.isEmpty() && created != old);
    const Note note = m_fixture->note(created);
    QCOMPARE(note.notebookId, work);
    // An empty note is stored as a delta with a single newline insert.
    QCOMPARE(note.body, QStringLiteral("[{\"insert\":\"\\n\"}]"));
    // A fresh note has all three timestamps equal, version 1 and a pending sync status.
    QCOMPARE(note.createdAt, note.updatedAt);
    QCOMPARE(note.modifiedAt, note.updatedAt);
    QCOMPARE(note.version, 1);
    QCOMPARE(note.syncStatus, SyncStatus::Pending);
    QCOMPARE(list()->selectedNoteId(), created);
    QCOMPARE(m_fixture->state()->currentNoteId(), created);
    // The note shown before kept its edits.
    QVERIFY(m_fixture->note(old).title().contains(QLatin1String("but edited")));
}

void TestMainWindowNotes::newNoteThatTheSearchDoesNotMatch()
{
    const QString kept = m_fixture->addNote({QStringLiteral("Zebra facts")});
    MainWindow *window = m_fixture->showWindow(kept);
    QVERIFY(window);
    m_fixture->part<QLineEdit>("searchEdit")->setText(QStringLiteral("zebra"));
    window->refreshNoteList();

    // The new note is empty, so the active "zebra" search does not list it.
    window->onNewNote();
    const QString created = editor()->noteId();
    QVERIFY(created != kept);
    QVERIFY(!m_fixture->listedIds().contains(created));
    // The editor shows the new note, but the state's current note stays the listed one.
    QCOMPARE(m_fixture->state()->currentNoteId(), kept);
}

void TestMainWindowNotes::trashingMovesToTheNextNote_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("trashedRow");
    // Five notes: trashing row 2 selects the former row 3; trashing the last row, 4, also selects
    // the former row 3 because there is no later row; trashing the only note leaves nothing
    // selected.
    QTest::addColumn<int>("expectedRow"); ///< among the rows before trashing; -1 for none
    QTest::newRow("third of five: the former fourth") << 5 << 2 << 3;
    QTest::newRow("fifth of five: the former fourth") << 5 << 4 << 3;
    QTest::newRow("the only note: nothing left") << 1 << 0 << -1;
}

void TestMainWindowNotes::trashingMovesToTheNextNote()
{
    QFETCH(int, count);
    QFETCH(int, trashedRow);
    QFETCH(int, expectedRow);
    for (int i = 0; i < count; ++i)
        m_fixture->addNote({QStringLiteral("Note %1").arg(i)}, QString(), 10 * (i + 1));
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    const QStringList rows = m_fixture->listedIds();
    // Setting the current row loads that note, so the trashed note is the one in the editor.
    list()->setCurrentRow(trashedRow);
    QCOMPARE(editor()->noteId(), rows.at(trashedRow));

    // No message box answer is set up here, and the note must be trashed anyway.
    window->onDeleteNote(false);
    QVERIFY(m_fixture->note(rows.at(trashedRow)).isDeleted());
    QCOMPARE(m_fixture->listedIds().size(), count - 1);
    if (expectedRow < 0) {
        QVERIFY(editor()->noteId().isEmpty());
        QVERIFY(list()->selectedNoteId().isEmpty());
        return;
    }
    QCOMPARE(list()->selectedNoteId(), rows.at(expectedRow));
    QCOMPARE(editor()->noteId(), rows.at(expectedRow));
    QCOMPARE(m_fixture->state()->currentNoteId(), rows.at(expectedRow));
}

void TestMainWindowNotes::trashConfirmation_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("trashed");
    // No leaves the note and the editor as they were; Yes trashes the note and empties the editor.
    QTest::newRow("No changes nothing") << int(QMessageBox::No) << false;
    QTest::newRow("Yes trashes") << int(QMessageBox::Yes) << true;
}

void TestMainWindowNotes::trashConfirmation()
{
    QFETCH(int, answer);
    QFETCH(bool, trashed);
    // A title that reads as markup is still shown as the text it is.
    const QString noteId = m_fixture->addNote({QStringLiteral("<b>Bold</b> & <i>plans</i>")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);

    MessageBoxSeen seen;
    NotesTest::answerNextMessageBox(answer, &seen);
    window->onDeleteNote(true);
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("Move to Trash"));
    QCOMPARE(seen.text, QStringLiteral("Move \"<b>Bold</b> & <i>plans</i>\" to Trash?"));
    // Plain-text format keeps the tags in the title from being rendered, and No is the default
    // button, so pressing Enter keeps the note.
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.defaultButton, int(QMessageBox::No));
    QCOMPARE(m_fixture->note(noteId).isDeleted(), trashed);
    QCOMPARE(editor()->noteId().isEmpty(), trashed);
}

void TestMainWindowNotes::trashKeepsTheLastEdits()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Almost")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    // The typed text is not saved before trashing, so the trash action itself must store it.
    m_fixture->typeAtEnd(QStringLiteral(" done"));
    window->onDeleteNote(false);
    const Note trashed = m_fixture->note(noteId);
    QVERIFY(trashed.isDeleted());
    // Restored from the trash, the note has what was typed into it.
    QVERIFY(trashed.title().startsWith(QLatin1String("Almost done")));
}

// A new note is for typing into at once: its editor takes the keyboard focus, from the
// search field too.
void TestMainWindowNotes::newNoteTakesTheKeyboardFocus()
{
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    // The window must be active for keyboard focus to be real; qWaitForWindowActive fails the test
    // if it never becomes active.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *search = m_fixture->part<QLineEdit>("searchEdit");
    search->setFocus();
    QTRY_VERIFY(search->hasFocus());

    // The note is created through the File menu action, the path a user takes.
    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("New Note"))->trigger();
    QVERIFY(!editor()->noteId().isEmpty());
    QTRY_VERIFY(editor()->hasFocus());
    // Keys go to whatever widget has focus, so the text lands in the editor only if the focus
    // really moved there.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Title"));
    QVERIFY(editor()->toPlainText().startsWith(QLatin1String("Title")));
    // The search field stays empty, so none of the typed keys reached it.
    QVERIFY(search->text().isEmpty());
}

void TestMainWindowNotes::headerBarTrashesTheShownNote()
{
    const QString listed = m_fixture->addNote({QStringLiteral("Zebra facts")});
    MainWindow *window = m_fixture->showWindow(listed);
    QVERIFY(window);
    m_fixture->part<QLineEdit>("searchEdit")->setText(QStringLiteral("zebra"));
    window->refreshNoteList();
    // A new note the search does not list is shown while the list keeps its selection.
    window->onNewNote();
    const QString shown = editor()->noteId();
    QCOMPARE(list()->selectedNoteId(), listed);

    // It asks first, as the note windows do; No keeps the note.
    MessageBoxSeen seen;
    NotesTest::answerNextMessageBox(QMessageBox::No, &seen);
    // The header bar's delete request acts on the shown note. That note has no text, so the
    // question names it "this note".
    emit m_fixture->part<NoteHeaderBar>("headerBar")->deleteRequested();
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QStringLiteral("Move \"this note\" to Trash?"));
    QVERIFY(!m_fixture->note(shown).isDeleted());

    // No MessageBoxSeen is passed this time; only the outcome is checked.
    NotesTest::answerNextMessageBox(QMessageBox::Yes);
    emit m_fixture->part<NoteHeaderBar>("headerBar")->deleteRequested();
    QVERIFY(m_fixture->note(shown).isDeleted());
    // Only the shown note is trashed; the note still selected in the list is untouched.
    QVERIFY(!m_fixture->note(listed).isDeleted());
}

// QTEST_MAIN supplies main() for the suite, and the moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestMainWindowNotes)
#include "tst_mainwindow_notes.moc"
