// SPDX-License-Identifier: MIT
// The main window's note controller: loading a note, the save and snapshot rules, the
// note list and its search, new notes, trashing, and printing.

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

class TestMainWindowNotes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadShowsNoteAndItsDetails_data();
    void loadShowsNoteAndItsDetails();
    void headerAndStatusBarCountAlike();
    void sharedNoteWithoutEditPermissionIsReadOnly();
    void missingNoteEmptiesTheEditor();
    void unchangedBodyWritesNothing();
    void saveRaisesVersionAndAnnouncesTheChange();
    void textChangedUnderTheEditsIsKeptAsACopy();
    void autosaveStoresAfterThePause();
    void leavingANoteWithEditsStoresThemAndASnapshot();
    void viewingNeverTakesASnapshot();
    void listFollowsTheNotebookAndTheSearch();
    void searchRunsOncePerPause();
    void listStaysCurrentWithoutRereading_data();
    void listStaysCurrentWithoutRereading();
    void clearedSearchShowsChangesMadeMeanwhile();
    void sidebarCountsNotesAndTrash();
    void newNoteInTheCurrentNotebook();
    void newNoteThatTheSearchDoesNotMatch();
    void trashingMovesToTheNextNote_data();
    void trashingMovesToTheNextNote();
    void trashConfirmation_data();
    void trashConfirmation();
    void trashKeepsTheLastEdits();
    void refusedWriteKeepsTheEdits_data();
    void refusedWriteKeepsTheEdits();
    void closingWithRefusedWriteKeepsTheText();
    void databaseHeldByAnotherProgram();
    void newNoteTakesTheKeyboardFocus();
    void headerBarTrashesTheShownNote();
    void printing();
    void printWithoutANote();

private:
    NoteEditor *editor() const { return m_fixture->part<NoteEditor>("editor"); }
    NoteListWidget *list() const { return m_fixture->part<NoteListWidget>("noteList"); }
    QString metaText() const;
    /// The same for a fresh read of every note, in the order the list shows them.
    QStringList storedRows(bool steno) const;
    QString chipText() const;

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestMainWindowNotes::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    // The welcome notes would be in the way of counting rows.
    QVERIFY(m_fixture->startEmptyState());
}

void TestMainWindowNotes::cleanup()
{
    m_fixture.reset();
}

QString TestMainWindowNotes::metaText() const
{
    const auto labels = m_fixture->part<NoteHeaderBar>("headerBar")->findChildren<QLabel *>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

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
    QTest::newRow("no words, no notebook") << QStringList{QString()} << ""
                                           << "Updated %1 · 0 words"
                                           << "Unorganized";
    QTest::newRow("one word") << QStringList{"Hello"} << "Work"
                              << "Updated %1 · 1 word"
                              << "Work";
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
        const bool deleted = notebook.startsWith(QLatin1String("deleted:"));
        notebookId = m_fixture->addNotebook(deleted ? notebook.mid(8) : notebook);
        if (deleted)
            QVERIFY(m_fixture->state()->notebooks()->softDelete(notebookId));
    }
    const QString noteId = m_fixture->addNote(lines, notebookId);
    QVERIFY(m_fixture->state()->notes()->setIncludeInTodos(noteId, false));
    QVERIFY(m_fixture->showWindow(noteId));

    QCOMPARE(editor()->noteId(), noteId);
    QVERIFY(!editor()->isReadOnly());
    QVERIFY(m_fixture->part<EditorToolbar>("toolbar")->isEnabled());
    const Note stored = m_fixture->note(noteId);
    QCOMPARE(metaText(), expectedMeta.arg(DateUtil::formatListDate(stored.updatedAt)));
    QCOMPARE(chipText(), expectedChip);
    QCOMPARE(list()->selectedNoteId(), noteId);

    QMenu *more = nullptr;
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
    QVERIFY2(metaText().endsWith(QStringLiteral(" · 3 words")), qPrintable(metaText()));
    QVERIFY(words->text().startsWith(QLatin1String("Words: 3")));

    // Typing counts in both places at once.
    m_fixture->typeAtEnd(QStringLiteral(" and two"));
    QVERIFY2(metaText().endsWith(QStringLiteral(" · 5 words")), qPrintable(metaText()));
    QVERIFY(words->text().startsWith(QLatin1String("Words: 5")));

    // Stored, the header tells the time of the store, as the list does.
    QTRY_VERIFY(m_fixture->note(noteId).version > 1);
    QCOMPARE(metaText(), QStringLiteral("Updated %1 · 5 words")
                             .arg(DateUtil::formatListDate(m_fixture->note(noteId).updatedAt)));
}

void TestMainWindowNotes::sharedNoteWithoutEditPermissionIsReadOnly()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Shared with me")});
    Note shared = m_fixture->note(noteId);
    shared.isShared = true;
    shared.ownerId = QStringLiteral("someone-else");
    shared.permission = QStringLiteral("view");
    QVERIFY(m_fixture->state()->notes()->update(shared));
    const Note before = m_fixture->note(noteId);
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);

    QVERIFY(editor()->isReadOnly());
    QVERIFY(!m_fixture->part<EditorToolbar>("toolbar")->isEnabled());
    QVERIFY(!m_fixture->part<NoteHeaderBar>("headerBar")->findChild<QPushButton *>()->isEnabled());

    // Even text put in by a program is neither saved nor snapshotted.
    m_fixture->typeAtEnd(QStringLiteral(" changed"));
    window->saveCurrentNote();
    window->saveVersionIfChanged();
    QCOMPARE(m_fixture->note(noteId).body, before.body);
    QCOMPARE(m_fixture->note(noteId).version, before.version);
    QVERIFY(m_fixture->state()->snapshots()->getByNoteId(noteId).isEmpty());
}

void TestMainWindowNotes::missingNoteEmptiesTheEditor()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Here")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    window->loadNoteInEditor(QStringLiteral("no-such-note"), false);
    QVERIFY(editor()->noteId().isEmpty());
    QVERIFY(editor()->isReadOnly());
    QVERIFY(!m_fixture->part<EditorToolbar>("toolbar")->isEnabled());
    QVERIFY(metaText().isEmpty());
    // Nothing to save or snapshot then.
    window->saveCurrentNote();
    window->saveVersionIfChanged();
    QCOMPARE(m_fixture->note(noteId).version, 1);
}

void TestMainWindowNotes::unchangedBodyWritesNothing()
{
    // Stored in a form of its own (one operation for text and line end), as bodies of
    // other clients, imports and the welcome notes are; the editor writes two.
    const QString noteId = m_fixture->addNote({QStringLiteral("Stays")});
    const QString other = m_fixture->addNote({QStringLiteral("Other")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    Note synced = m_fixture->note(noteId);
    synced.syncStatus = SyncStatus::Synced;
    QVERIFY(m_fixture->state()->notes()->update(synced));
    const Note before = m_fixture->note(noteId);

    QSignalSpy changed(m_fixture->state(), &AppState::notesChanged);
    window->saveCurrentNote();
    QCOMPARE(changed.count(), 0);
    const Note after = m_fixture->note(noteId);
    QCOMPARE(after.updatedAt, before.updatedAt);
    QCOMPARE(after.version, before.version);
    QCOMPARE(after.syncStatus, SyncStatus::Synced);
    QVERIFY(editor()->saveToDelta() != before.body);

    // Another note's change does not reload the note shown under the caret.
    QTextCursor caret = editor()->textCursor();
    caret.setPosition(3);
    editor()->setTextCursor(caret);
    Note otherNote = m_fixture->note(other);
    otherNote.body = MainWindowFixture::bodyOf({QStringLiteral("Other, changed")});
    QVERIFY(m_fixture->state()->notes()->update(otherNote));
    QCOMPARE(editor()->textCursor().position(), 3);

    // Closing the window neither writes nor snapshots the note only viewed.
    window->close();
    QCOMPARE(m_fixture->note(noteId).version, before.version);
    QVERIFY(m_fixture->state()->snapshots()->getByNoteId(noteId).isEmpty());
}

void TestMainWindowNotes::saveRaisesVersionAndAnnouncesTheChange()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Plan")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    const Note before = m_fixture->note(noteId);
    QSignalSpy announced(m_fixture->state(), &AppState::noteUpdatedExternally);

    m_fixture->typeAtEnd(QStringLiteral(" B"));
    window->saveCurrentNote();
    const Note after = m_fixture->note(noteId);
    QCOMPARE(after.body, editor()->saveToDelta());
    QCOMPARE(after.version, before.version + 1);
    QVERIFY(after.updatedAt > before.updatedAt);
    QCOMPARE(after.modifiedAt, after.updatedAt);
    QCOMPARE(after.syncStatus, SyncStatus::Pending);
    QCOMPARE(after.createdAt, before.createdAt);
    // Announced like every other writer, so note windows on the note reload; this
    // window is the source and ignores it.
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toString(), noteId);
    QCOMPARE(announced.at(0).at(1).value<QObject *>(), window);
    QVERIFY(editor()->toPlainText().startsWith(QLatin1String("Plan B")));

    m_fixture->typeAtEnd(QStringLiteral("!"));
    window->saveCurrentNote();
    QCOMPARE(m_fixture->note(noteId).version, before.version + 2);
}

// A sync pull writes the shown note while the user's last second of typing is not stored
// yet: the save keeps the pulled text as a note of its own instead of writing over it.
void TestMainWindowNotes::textChangedUnderTheEditsIsKeptAsACopy()
{
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Trips"));
    const QString noteId = m_fixture->addNote({QStringLiteral("Plan")}, notebookId);
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    m_fixture->typeAtEnd(QStringLiteral(" from here"));

    Note pulled = m_fixture->note(noteId);
    pulled.body = QStringLiteral("[{\"insert\":\"Plan from elsewhere\\n\"}]");
    pulled.version += 1;
    pulled.syncStatus = SyncStatus::Synced;
    QVERIFY(m_fixture->state()->notes()->update(pulled));

    window->saveCurrentNote();
    QVERIFY(editor()->toPlainText().startsWith(QLatin1String("Plan from here")));
    QCOMPARE(m_fixture->note(noteId).body, editor()->saveToDelta());
    const QList<Note> notes = m_fixture->state()->notes()->getAll();
    QCOMPARE(notes.size(), 2);
    const auto copy = std::find_if(notes.cbegin(), notes.cend(),
                                   [&](const Note &note) { return note.id != noteId; });
    QCOMPARE(copy->body, pulled.body);
    QCOMPARE(copy->notebookId, notebookId);
    QCOMPARE(copy->syncStatus, SyncStatus::Pending);

    // The next save is over the text this window wrote: no further copy.
    m_fixture->typeAtEnd(QStringLiteral("!"));
    window->saveCurrentNote();
    QCOMPARE(m_fixture->state()->notes()->getAll().size(), 2);
}

void TestMainWindowNotes::autosaveStoresAfterThePause()
{
    const QString noteId = m_fixture->addNote({QStringLiteral("Typing")});
    QVERIFY(m_fixture->showWindow(noteId));
    QSignalSpy modified(editor(), &NoteEditor::noteModified);
    editor()->setFocus();
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), QStringLiteral(" away"));
    const int caret = editor()->textCursor().position();
    QVERIFY(modified.wait(3000));
    QVERIFY(m_fixture->note(noteId).title().startsWith(QLatin1String("Typing away")));
    // The window's own save did not reload the editor under the user's caret.
    QCOMPARE(editor()->textCursor().position(), caret);
    QVERIFY(!editor()->isModified());
}

void TestMainWindowNotes::leavingANoteWithEditsStoresThemAndASnapshot()
{
    const QString first = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    const QString second = m_fixture->addNote({QStringLiteral("Second")}, QString(), 20);
    QVERIFY(m_fixture->showWindow(first));
    const Note before = m_fixture->note(first);

    m_fixture->typeAtEnd(QStringLiteral(" edited"));
    const QString edited = editor()->saveToDelta();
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
    list()->selectNote(first);
    list()->selectNote(first);
    QCOMPARE(editor()->noteId(), first);
    QCOMPARE(m_fixture->note(second).version, versionOfSecond);
}

void TestMainWindowNotes::viewingNeverTakesASnapshot()
{
    const QString first = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    const QString second = m_fixture->addNote({QStringLiteral("Second")}, QString(), 20);
    MainWindow *window = m_fixture->showWindow(first);
    QVERIFY(window);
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
    auto statusText = [window] {
        QStringList texts;
        for (QLabel *label : window->statusBar()->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    };

    QCOMPARE(m_fixture->listedIds(), (QStringList{report, budget, loose}));
    QVERIFY(statusText().contains(QStringLiteral("All Notes (3 notes)")));

    window->switchNotebook(work);
    QCOMPARE(m_fixture->state()->currentNotebookId(), work);
    QCOMPARE(m_fixture->state()->preferences()->get(QStringLiteral("lastNotebookId"), QString()),
             work);
    QCOMPARE(m_fixture->listedIds(), (QStringList{report, budget}));
    QVERIFY(statusText().contains(QStringLiteral("Work (2 notes)")));

    // A search looks through all notes; the label still names the notebook.
    m_fixture->part<QLineEdit>("searchEdit")->setText(QStringLiteral("  report "));
    window->refreshNoteList();
    const auto sorted = [](QStringList ids) {
        ids.sort();
        return ids;
    };
    QTRY_COMPARE(sorted(m_fixture->listedIds()), sorted({report, loose}));
    QVERIFY(statusText().contains(QStringLiteral("Work (2 notes)")));

    // A search that finds nothing says so, in the list and the status bar.
    m_fixture->part<QLineEdit>("searchEdit")->setText(QStringLiteral("zebra"));
    window->refreshNoteList();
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

QStringList TestMainWindowNotes::storedRows(bool steno) const
{
    QStringList rows;
    for (const NoteSummary &summary : m_fixture->state()->notes()->summaries())
        rows << summary.id + QLatin1Char(' ') + summary.title;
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
    m_fixture->state()->preferences()->setBool(QStringLiteral("steno_mode"), steno);
    const QString first = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    const QString second = m_fixture->addNote({QStringLiteral("Second")}, QString(), 20);
    const QString third = m_fixture->addNote({QStringLiteral("Third")}, QString(), 30);
    MainWindow *window = m_fixture->showWindow(third);
    QVERIFY(window);
    QCOMPARE(m_fixture->listedRows(), storedRows(steno));

    // The window's own save: the note becomes the newest, with its new title.
    editor()->moveCursor(QTextCursor::Start);
    editor()->insertPlainText(QStringLiteral("Renamed "));
    window->saveCurrentNote();
    QCOMPARE(m_fixture->listedRows(), storedRows(steno));
    QCOMPARE(m_fixture->listedRows().at(steno ? 2 : 0), third + QStringLiteral(" Renamed Third"));
    QCOMPARE(list()->selectedNoteId(), third);

    // A change made elsewhere (a note window, sync) is read again.
    Note changed = m_fixture->note(first);
    changed.body = MainWindowFixture::bodyOf({QStringLiteral("Changed elsewhere")});
    changed.updatedAt = QDateTime::currentDateTimeUtc().addSecs(5);
    QVERIFY(m_fixture->state()->notes()->update(changed));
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
    QTRY_COMPARE(m_fixture->listedIds(), QStringList{report});

    // Typed into the shown note while the search shows it, then a note added elsewhere.
    m_fixture->typeAtEnd(QStringLiteral(" two"));
    window->saveCurrentNote();
    const QString added = m_fixture->addNote({QStringLiteral("Added meanwhile")}, QString(), 0);
    QTest::qWait(50);
    QCOMPARE(m_fixture->listedIds(), QStringList{report});

    search->clear();
    window->refreshNoteList();
    QCOMPARE(m_fixture->listedRows(), storedRows(false));
    QCOMPARE(m_fixture->listedRows(), (QStringList{added + QStringLiteral(" Added meanwhile"),
                                                   report + QStringLiteral(" Report two"),
                                                   other + QStringLiteral(" Other")}));
}

void TestMainWindowNotes::searchRunsOncePerPause()
{
    m_fixture->addNote({QStringLiteral("Apple pie")});
    m_fixture->addNote({QStringLiteral("Banana bread")});
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    QTimer *pause = nullptr;
    for (QTimer *timer : window->findChildren<QTimer *>()) {
        if (timer->interval() == 300 && timer->isSingleShot())
            pause = timer;
    }
    QVERIFY(pause);
    QSignalSpy searches(pause, &QTimer::timeout);

    QLineEdit *search = m_fixture->part<QLineEdit>("searchEdit");
    QTest::keyClicks(search, QStringLiteral("app"));
    QCOMPARE(m_fixture->listedIds().size(), 2);
    QTRY_COMPARE(m_fixture->listedIds().size(), 1);
    QCOMPARE(searches.count(), 1);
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
        counts.insert(item->data(NotebookListWidget::NameRole).toString(),
                      item->data(NotebookListWidget::CountRole).toInt());
    }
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
    m_fixture->typeAtEnd(QStringLiteral(" but edited"));

    window->onNewNote();
    const QString created = editor()->noteId();
    QVERIFY(!created.isEmpty() && created != old);
    const Note note = m_fixture->note(created);
    QCOMPARE(note.notebookId, work);
    QCOMPARE(note.body, QStringLiteral("[{\"insert\":\"\\n\"}]"));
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

    window->onNewNote();
    const QString created = editor()->noteId();
    QVERIFY(created != kept);
    QVERIFY(!m_fixture->listedIds().contains(created));
    QCOMPARE(m_fixture->state()->currentNoteId(), kept);
}

void TestMainWindowNotes::trashingMovesToTheNextNote_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("trashedRow");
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
    list()->setCurrentRow(trashedRow);
    QCOMPARE(editor()->noteId(), rows.at(trashedRow));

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
    m_fixture->typeAtEnd(QStringLiteral(" done"));
    window->onDeleteNote(false);
    const Note trashed = m_fixture->note(noteId);
    QVERIFY(trashed.isDeleted());
    // Restored from the trash, the note has what was typed into it.
    QVERIFY(trashed.title().startsWith(QLatin1String("Almost done")));
}

// Closing the window while the store refuses the write keeps the text for the
// next start, where it is the note's body again.
void TestMainWindowNotes::closingWithRefusedWriteKeepsTheText()
{
    const QString id = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    MainWindow *window = m_fixture->showWindow(id);
    QVERIFY(window);
    QSqlQuery refuse(m_fixture->state()->notes()->database()->db());
    QVERIFY(refuse.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_bodies BEFORE UPDATE OF body "
                                       "ON notes BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    m_fixture->typeAtEnd(QStringLiteral(" typed"));
    QSignalSpy pauseOver(editor(), &NoteEditor::noteModified);
    QVERIFY(pauseOver.wait());

    QVERIFY(window->close());
    QCOMPARE(QDir(UnsavedEdits::folder()).entryList(QDir::Files).size(), 1);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("First"));

    QVERIFY(refuse.exec(QStringLiteral("DROP TRIGGER refuse_bodies")));
    QCOMPARE(UnsavedEdits::restoreAll(m_fixture->state()), 1);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("First typed"));
    QVERIFY(QDir(UnsavedEdits::folder()).entryList(QDir::Files).isEmpty());
}

// Another program holding the database's write lock: a save fails at once instead of
// holding the window for SQLite's whole wait, says so, keeps the edits, and is tried again
// until the lock is gone.
void TestMainWindowNotes::databaseHeldByAnotherProgram()
{
    const QString id = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    MainWindow *window = m_fixture->showWindow(id);
    QVERIFY(window);
    // The window's connection waits only a moment for a lock.
    QSqlQuery busyTimeout(m_fixture->state()->notes()->database()->db());
    QVERIFY(busyTimeout.exec(QStringLiteral("PRAGMA busy_timeout")) && busyTimeout.next());
    QCOMPARE(busyTimeout.value(0).toInt(), Database::BusyTimeoutMs);
    busyTimeout.finish();

    Database otherProgram;
    QVERIFY(otherProgram.open(Platform::databasePath()));
    QSqlQuery hold(otherProgram.db());
    QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));

    m_fixture->typeAtEnd(QStringLiteral(" typed"));
    QSignalSpy pauseOver(editor(), &NoteEditor::noteModified);
    QVERIFY(pauseOver.wait());
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("First"));
    QCOMPARE(editor()->toPlainText(), QStringLiteral("First typed"));
    const auto saveFailedShown = [window] {
        for (const QLabel *label : window->statusBar()->findChildren<QLabel *>()) {
            if (label->text().endsWith(QLatin1String("Save failed")))
                return true;
        }
        return false;
    };
    QVERIFY(saveFailedShown());

    QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    QTRY_COMPARE(m_fixture->note(id).title(), QStringLiteral("First typed"));
    QTRY_VERIFY(!saveFailedShown());
}

void TestMainWindowNotes::refusedWriteKeepsTheEdits_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("another note chosen in the list") << "select";
    QTest::newRow("another note clicked in the list") << "click";
    QTest::newRow("a new note asked for") << "new";
    QTest::newRow("the note trashed from its header bar") << "trash";
    QTest::newRow("the note trashed in another window") << "trashed elsewhere";
    QTest::newRow("another note chosen in the Search window") << "chosen in search";
}

// A write the store refuses (a full disk, a database locked by another program, a file
// made read-only) leaves the edits in the editor and says so; whatever the user does next,
// nothing replaces them, and once the store takes writes again they are stored.
void TestMainWindowNotes::refusedWriteKeepsTheEdits()
{
    QFETCH(QString, then);
    const QString first = m_fixture->addNote({QStringLiteral("First")}, QString(), 10);
    const QString second = m_fixture->addNote({QStringLiteral("Second")}, QString(), 20);
    MainWindow *window = m_fixture->showWindow(first);
    QVERIFY(window);
    const QString storedBody = m_fixture->note(first).body;
    QSqlQuery refuse(m_fixture->state()->notes()->database()->db());
    QVERIFY(refuse.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_bodies BEFORE UPDATE OF body "
                                       "ON notes BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    const auto wordsText = [window] {
        for (const QLabel *label : window->statusBar()->findChildren<QLabel *>()) {
            if (label->text().startsWith(QLatin1String("Words:")))
                return label->text();
        }
        return QString();
    };

    m_fixture->typeAtEnd(QStringLiteral(" typed"));
    QSignalSpy pauseOver(editor(), &NoteEditor::noteModified);
    QVERIFY(pauseOver.wait());
    QCOMPARE(m_fixture->note(first).body, storedBody);
    QCOMPARE(wordsText(), QStringLiteral("Words: 2 \u00B7 Save failed"));

    const auto highlighted = [this] {
        QStringList ids;
        for (const QListWidgetItem *item : list()->selectedItems())
            ids << item->data(NoteListWidget::NoteIdRole).toString();
        return ids;
    };
    if (then == QLatin1String("select")) {
        list()->selectNote(second);
        QCOMPARE(list()->selectedNoteId(), first);
    } else if (then == QLatin1String("click")) {
        const int row = int(m_fixture->listedIds().indexOf(second));
        QVERIFY(row >= 0);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(list()->item(row)).center());
    } else if (then == QLatin1String("new")) {
        window->onNewNote();
        QCOMPARE(m_fixture->state()->notes()->getAll().size(), 2);
    } else if (then == QLatin1String("trash")) {
        emit m_fixture->part<NoteHeaderBar>("headerBar")->deleteRequested();
        QVERIFY(!m_fixture->note(first).isDeleted());
    } else if (then == QLatin1String("trashed elsewhere")) {
        QVERIFY(m_fixture->state()->notes()->softDelete(first));
    } else {
        QVERIFY(m_fixture->chooseInSearchWindow(QStringLiteral("Second"), second));
    }
    QCOMPARE(editor()->noteId(), first);
    QCOMPARE(editor()->toPlainText(), QStringLiteral("First typed"));
    QVERIFY(wordsText().endsWith(QLatin1String("Save failed")));
    // The list highlights the note the editor shows, wherever it is still listed.
    if (then != QLatin1String("trashed elsewhere")) {
        QTRY_COMPARE(highlighted(), QStringList{first});
        QCOMPARE(list()->selectedNoteId(), first);
    }

    // The store takes writes again: the next try stores the edits.
    QVERIFY(refuse.exec(QStringLiteral("DROP TRIGGER refuse_bodies")));
    QTRY_COMPARE(m_fixture->note(first).title(), QStringLiteral("First typed"));
    QTRY_COMPARE(wordsText(), QStringLiteral("Words: 2 \u00B7 Saved"));
    QCOMPARE(editor()->noteId(), first);
    if (then == QLatin1String("select")) {
        list()->selectNote(second);
        QCOMPARE(editor()->noteId(), second);
    }
}

// A new note is for typing into at once: its editor takes the keyboard focus, from the
// search field too.
void TestMainWindowNotes::newNoteTakesTheKeyboardFocus()
{
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *search = m_fixture->part<QLineEdit>("searchEdit");
    search->setFocus();
    QTRY_VERIFY(search->hasFocus());

    m_fixture->menuAction(QStringLiteral("&File"), QStringLiteral("New Note"))->trigger();
    QVERIFY(!editor()->noteId().isEmpty());
    QTRY_VERIFY(editor()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Title"));
    QVERIFY(editor()->toPlainText().startsWith(QLatin1String("Title")));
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

    emit m_fixture->part<NoteHeaderBar>("headerBar")->deleteRequested();
    QVERIFY(m_fixture->note(shown).isDeleted());
    QVERIFY(!m_fixture->note(listed).isDeleted());
}

void TestMainWindowNotes::printing()
{
    const QString noteId = m_fixture->addNote({QString(), QStringLiteral("Body only")});
    MainWindow *window = m_fixture->showWindow(noteId);
    QVERIFY(window);
    auto *printer = window->findChild<NotePrinter *>();
    QVERIFY(printer);

    // Cancelled: nothing printed, but the note was saved before the dialog opened.
    m_fixture->typeAtEnd(QStringLiteral(" typed"));
    QString bodyAtDialog;
    printer->setPrintDialog([&](QPrinter *, QWidget *) {
        bodyAtDialog = m_fixture->note(noteId).body;
        return false;
    });
    window->onPrintNote();
    QCOMPARE(bodyAtDialog, editor()->saveToDelta());
    QVERIFY(window->statusBar()->currentMessage().isEmpty());

    // An empty title prints as "Untitled".
    const QString path = m_fixture->dataPath() + QStringLiteral("/printed.pdf");
    QString documentName;
    printer->setPrintDialog([&](QPrinter *target, QWidget *) {
        documentName = target->docName();
        target->setOutputFormat(QPrinter::PdfFormat);
        target->setOutputFileName(path);
        return true;
    });
    window->onPrintNote();
    QCOMPARE(documentName, QStringLiteral("Untitled"));
    QVERIFY(QFile::exists(path));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Printed Untitled"));

    // A failed print is no "Printed".
    window->statusBar()->clearMessage();
    printer->setPrintDialog([&](QPrinter *target, QWidget *) {
        target->setOutputFormat(QPrinter::PdfFormat);
        target->setOutputFileName(m_fixture->dataPath() + QStringLiteral("/missing/x.pdf"));
        return true;
    });
    MessageBoxSeen seen;
    NotesTest::answerNextMessageBox(QMessageBox::Ok, &seen);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*")));
    window->onPrintNote();
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("Print Failed"));
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
}

void TestMainWindowNotes::printWithoutANote()
{
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    bool asked = false;
    window->findChild<NotePrinter *>()->setPrintDialog([&](QPrinter *, QWidget *) {
        asked = true;
        return false;
    });
    window->onPrintNote();
    QVERIFY(!asked);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("No note selected"));
    window->statusBar()->clearMessage();
    // The preview opens no dialog either.
    window->onPrintPreview();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("No note selected"));
}

QTEST_MAIN(TestMainWindowNotes)
#include "tst_mainwindow_notes.moc"
