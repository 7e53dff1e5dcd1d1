// SPDX-License-Identifier: MIT
// The editor's core: loading and clearing, the autosave signal sequence, the
// format state, and bodies coming back unchanged.
#include "editor/noteeditor.h"
#include "editor/wordcounter.h"
#include "tests/editor/editortesting.h"

#include <QAbstractTextDocumentLayout>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

using namespace EditorTesting;

namespace {

// A body made of a single line end is the delta of an empty note.
const QString Empty = QStringLiteral("[{\"insert\":\"\\n\"}]");
// This placeholder is shown whenever no note is loaded: at construction and after clearNote.
const QString NoNotePlaceholder = QStringLiteral("Select a note or press Ctrl+N to create one");

/// The timer whose tick announces an edit; noteModified comes from nowhere else.
QTimer *autosaveTimer(const NoteEditor &editor)
{
    // findChild looks the timer up by object name and returns null if no child carries that name.
    // Every test that uses this helper relies on that name.
    return editor.findChild<QTimer *>(QStringLiteral("autosaveTimer"));
}

} // namespace

// These tests cover loading and clearing, the signals around autosave, the reported format state,
// and bodies that come back unchanged.
class TestNoteEditorCore : public QObject
{
    Q_OBJECT

private slots:
    void startsReadOnlyWithoutNote();
    void loadShowsTheNote();
    void loadOfTheShownNoteIsSkipped();
    void loadWithPendingEditReloads();
    void forcedLoadReloads();
    void noIdLoadsButAnnouncesNothing();
    void autosaveAfterTheLastChange();
    void ownerSavesWhileModified();
    void clearShowsNoNote();
    void readOnlyEditorKeepsNoHistory();
    void formatStateDescribesTheCaret();
    void loadingGivesTheSameBodyBack_data();
    void loadingGivesTheSameBodyBack();
    void loadedBodyIsLaidOutAtTheViewWidth_data();
    void loadedBodyIsLaidOutAtTheViewWidth();
    void refreshingAttachmentsIsNoEdit();
};

// A new editor has no note yet: it is read-only, has no id, is unmodified and shows the no-note
// placeholder.
void TestNoteEditorCore::startsReadOnlyWithoutNote()
{
    NoteEditor editor;
    QVERIFY(editor.isReadOnly());
    QVERIFY(editor.noteId().isEmpty());
    QVERIFY(!editor.isModified());
    QCOMPARE(editor.placeholderText(), NoNotePlaceholder);
    QVERIFY(!editor.tabChangesFocus());
    QVERIFY(editor.viewport()->hasMouseTracking());
}

void TestNoteEditorCore::loadShowsTheNote()
{
    NoteEditor editor;
    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    QSignalSpy words(&editor, &NoteEditor::wordCountChanged);
    QSignalSpy format(&editor, &NoteEditor::formatStateChanged);

    const QString note = body({text(QStringLiteral("Title")), lineEnd(attrs("header", 1)),
                               text(QStringLiteral("two words")), lineEnd()});
    // The third argument forces a reload. false here means an ordinary load.
    editor.loadNote(QStringLiteral("n1"), note, false);

    QCOMPARE(editor.noteId(), QStringLiteral("n1"));
    QVERIFY(!editor.isReadOnly());
    QCOMPARE(editor.placeholderText(), QStringLiteral("Start typing..."));
    QCOMPARE(editor.textCursor().position(), 0);
    QCOMPARE(editor.saveToDelta(), note);
    // A load emits savedStateChanged(true) once, because a freshly loaded body counts as saved.
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toBool(), true);
    QCOMPARE(words.size(), 1);
    // "Title" plus "two words" gives 3 words.
    QCOMPARE(words.first().first().toInt(), 3);
    QCOMPARE(format.size(), 1);
    QCOMPARE(format.first().at(5).toInt(), 1); // the caret stands in the heading
    // A load is no edit and cannot be undone.
    QVERIFY(!editor.document()->isUndoAvailable());
}

// Loading the id and body already shown, with no edit pending, does nothing. The caret stays where
// it was and no signal fires.
void TestNoteEditorCore::loadOfTheShownNoteIsSkipped()
{
    NoteEditor editor;
    const QString note = plainBody({QStringLiteral("hello world")});
    editor.loadNote(QStringLiteral("n1"), note, false);
    placeCaret(editor, 5);

    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    QSignalSpy words(&editor, &NoteEditor::wordCountChanged);
    QSignalSpy format(&editor, &NoteEditor::formatStateChanged);
    editor.loadNote(QStringLiteral("n1"), note, false);
    QCOMPARE(editor.textCursor().position(), 5);
    QCOMPARE(saved.size(), 0);
    QCOMPARE(words.size(), 0);
    QCOMPARE(format.size(), 0);

    // Another body, or another id, loads.
    editor.loadNote(QStringLiteral("n1"), plainBody({QStringLiteral("changed")}), false);
    // A changed body reloads: the caret goes back to 0 and the saved state is announced again.
    QCOMPARE(editor.textCursor().position(), 0);
    QCOMPARE(saved.size(), 1);
}

// Typing "!" and then Backspace leaves the body equal to note, but the editor is still modified. A
// load of the same id and body therefore still reloads, clearing the flag and stopping the pending
// autosave.
void TestNoteEditorCore::loadWithPendingEditReloads()
{
    NoteEditor editor;
    const QString note = plainBody({QStringLiteral("hello")});
    editor.loadNote(QStringLiteral("n1"), note, false);
    placeCaret(editor, 5);
    QTest::keyClicks(&editor, QStringLiteral("!"));
    QVERIFY(editor.isModified());
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(editor.saveToDelta(), note);

    QSignalSpy modified(&editor, &NoteEditor::noteModified);
    editor.loadNote(QStringLiteral("n1"), note, false);
    QVERIFY(!editor.isModified());
    QCOMPARE(editor.textCursor().position(), 0);
    // The dropped tick never comes.
    QVERIFY(!autosaveTimer(editor)->isActive());
    QCOMPARE(modified.size(), 0);
}

// With force true, the same id and body reload even with no edit pending: the caret goes back to 0
// and the saved state is announced.
void TestNoteEditorCore::forcedLoadReloads()
{
    NoteEditor editor;
    const QString note = plainBody({QStringLiteral("hello")});
    editor.loadNote(QStringLiteral("n1"), note, false);
    placeCaret(editor, 3);
    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    editor.loadNote(QStringLiteral("n1"), note, true);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(editor.textCursor().position(), 0);
}

// With an empty id the body is shown, but edits are not tracked. No saved state, word count,
// modified flag or autosave follows the typing.
void TestNoteEditorCore::noIdLoadsButAnnouncesNothing()
{
    NoteEditor editor;
    editor.loadNote(QString(), plainBody({QStringLiteral("preview text")}), false);
    QCOMPARE(editor.toPlainText(), QStringLiteral("preview text"));
    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    QSignalSpy words(&editor, &NoteEditor::wordCountChanged);
    QSignalSpy modified(&editor, &NoteEditor::noteModified);
    QTest::keyClicks(&editor, QStringLiteral("abc"));
    QCOMPARE(saved.size(), 0);
    QCOMPARE(words.size(), 0);
    QVERIFY(!editor.isModified());
    QVERIFY(!autosaveTimer(editor)->isActive());
    QCOMPARE(modified.size(), 0);
}

void TestNoteEditorCore::autosaveAfterTheLastChange()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n1"), Empty, false);
    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    QSignalSpy words(&editor, &NoteEditor::wordCountChanged);
    QSignalSpy modified(&editor, &NoteEditor::noteModified);

    // Typing for longer than the pause: each key starts the wait for the tick
    // afresh, so it comes only after the last key.
    QTimer *tick = autosaveTimer(editor);
    QTest::keyClick(&editor, Qt::Key_A);
    for (int i = 1; i < 10; ++i) {
        // QTRY_VERIFY waits until more than 200 ms of the interval has passed. The next key must
        // then push the remaining time back up, which shows that the key restarted the timer.
        QTRY_VERIFY(tick->remainingTime() < tick->interval() - 200);
        const int left = tick->remainingTime();
        QTest::keyClick(&editor, Qt::Key_A);
        QVERIFY(tick->remainingTime() > left);
    }
    // Ten keys give ten savedStateChanged(false) and ten word counts, but no noteModified while
    // typing goes on.
    QCOMPARE(saved.size(), 10);
    for (const QList<QVariant> &arguments : std::as_const(saved))
        QCOMPARE(arguments.first().toBool(), false);
    QCOMPARE(words.size(), 10);
    QCOMPARE(modified.size(), 0);

    // Once typing stops, one tick comes within two seconds. It emits noteModified and then
    // savedStateChanged(true), and it clears the modified flag.
    QVERIFY(modified.wait(2000));
    QCOMPARE(modified.size(), 1);
    QCOMPARE(saved.size(), 11);
    QCOMPARE(saved.last().first().toBool(), true);
    QVERIFY(!editor.isModified());
}

// The slot runs during the emit of noteModified. It must still see the editor modified and get the
// typed body, so the flag is cleared only after the signal returns.
void TestNoteEditorCore::ownerSavesWhileModified()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n1"), Empty, false);
    bool modifiedDuringSave = false;
    QString savedBody;
    connect(&editor, &NoteEditor::noteModified, &editor, [&] {
        modifiedDuringSave = editor.isModified();
        savedBody = editor.saveToDelta();
    });
    QTest::keyClicks(&editor, QStringLiteral("hi"));
    QSignalSpy modified(&editor, &NoteEditor::noteModified);
    QVERIFY(modified.wait(2000));
    QVERIFY(modifiedDuringSave);
    QCOMPARE(savedBody, plainBody({QStringLiteral("hi")}));
}

// Clearing drops the pending edit from typing "x" without announcing it. There is one saved(true),
// a word count of 0, no format report, and the autosave timer is stopped.
void TestNoteEditorCore::clearShowsNoNote()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n1"), plainBody({QStringLiteral("some words here")}), false);
    QTest::keyClicks(&editor, QStringLiteral("x"));
    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    QSignalSpy words(&editor, &NoteEditor::wordCountChanged);
    QSignalSpy format(&editor, &NoteEditor::formatStateChanged);
    QSignalSpy modified(&editor, &NoteEditor::noteModified);

    editor.clearNote();
    QVERIFY(editor.isReadOnly());
    QVERIFY(editor.noteId().isEmpty());
    QVERIFY(editor.toPlainText().isEmpty());
    QCOMPARE(editor.placeholderText(), NoNotePlaceholder);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toBool(), true);
    QCOMPARE(words.size(), 1);
    QCOMPARE(words.first().first().toInt(), 0);
    QCOMPARE(format.size(), 0);
    QVERIFY(!autosaveTimer(editor)->isActive());
    QCOMPARE(modified.size(), 0);
}

// Making the editor read-only empties its undo and redo history. Undo, redo and Ctrl+Z then change
// nothing.
void TestNoteEditorCore::readOnlyEditorKeepsNoHistory()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n1"), plainBody({QStringLiteral("ab")}), false);
    // The "x" typed at the start and the "y" typed at the end are two separate undo steps, so one
    // undo leaves one step to undo and one to redo.
    QTest::keyClicks(&editor, QStringLiteral("x"));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("y"));
    editor.undo(); // one edit to undo, one to redo
    const QString shown = editor.saveToDelta();
    QVERIFY(editor.document()->isUndoAvailable());
    QVERIFY(editor.document()->isRedoAvailable());

    editor.setReadOnly(true);
    editor.undo();
    QCOMPARE(editor.saveToDelta(), shown);
    editor.redo();
    QCOMPARE(editor.saveToDelta(), shown);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.saveToDelta(), shown);
    QVERIFY(!editor.document()->isUndoAvailable());
    QVERIFY(!editor.document()->isRedoAvailable());

    // Made editable again, new edits have their history.
    editor.setReadOnly(false);
    QTest::keyClicks(&editor, QStringLiteral("z"));
    editor.undo();
    // The undo removes only "z", so the history starts fresh from the moment the editor is
    // editable again.
    QCOMPARE(editor.saveToDelta(), shown);
}

// formatStateChanged carries the state at the caret as positional arguments. The test checks only
// some of those positions.
void TestNoteEditorCore::formatStateDescribesTheCaret()
{
    NoteEditor editor;
    editor.loadNote(
        QStringLiteral("n1"),
        body({text(QStringLiteral("link"), attrs("link", "https://example.com")), lineEnd(),
              text(QStringLiteral("code")), lineEnd(attrs("code-block", "cpp")),
              text(QStringLiteral("B"), attrs("bold", true)), text(QStringLiteral("plain")),
              lineEnd(attrs("align", "center"))}),
        false);
    QSignalSpy format(&editor, &NoteEditor::formatStateChanged);
    // Every report of the format state is followed at once by cursorFormatChanged.
    QString reports;
    connect(&editor, &NoteEditor::formatStateChanged, &editor, [&reports] { reports += 'f'; });
    connect(&editor, &NoteEditor::cursorFormatChanged, &editor, [&reports] { reports += 'c'; });

    // Position 2 is inside "link".
    placeCaret(editor, 2);
    QCOMPARE(format.last().at(2).toBool(), false); // a link reports no underline
    // This puts the caret at offset 2 of the code line.
    placeCaretInBlock(editor, 1, 2);
    QCOMPARE(format.last().at(7).toBool(), true); // code block, whatever its value
    QCOMPARE(format.last().at(3).toBool(), false);

    // With a selection the first selected character decides.
    const int third = editor.document()->findBlockByNumber(2).position();
    placeCaret(editor, third, third + 4);
    // The selection from third to third + 4 starts on the bold "B".
    QCOMPARE(format.last().at(0).toBool(), true);
    placeCaret(editor, third + 4, third + 1);
    // The anchor is at third + 4 and the cursor at third + 1, so the first selected character is
    // "p", which is plain. The lower end of the selection decides, whichever way the selection
    // runs.
    QCOMPARE(format.last().at(0).toBool(), false);
    QCOMPARE(format.last().at(10).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(format.last().at(9).toBool(), false);

    // A formatting command and a load report too.
    editor.toggleBold();
    editor.loadNote(QStringLiteral("n2"), plainBody({QStringLiteral("other")}), false);
    // Each caret move, the bold command and the load send a report.
    QVERIFY(format.count() >= 5);
    // The string must be exactly "fc" once per report. Every report is followed at once by
    // cursorFormatChanged, and that signal never comes on its own.
    QCOMPARE(reports, QStringLiteral("fc").repeated(format.count()));
}

// Each row is a body that must come back from saveToDelta exactly as it was loaded.
void TestNoteEditorCore::loadingGivesTheSameBodyBack_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("empty note") << Empty;
    QTest::newRow("paragraphs and empty lines")
        << plainBody({QStringLiteral("one"), QString(), QStringLiteral("three")});
    QTest::newRow("headings 1 to 6") << body(
        {text(QStringLiteral("h1")), lineEnd(attrs("header", 1)), text(QStringLiteral("h2")),
         lineEnd(attrs("header", 2)), text(QStringLiteral("h3")), lineEnd(attrs("header", 3)),
         text(QStringLiteral("h6")), lineEnd(attrs("header", 6))});
    QTest::newRow("lists") << body({text(QStringLiteral("b")), lineEnd(attrs("list", "bullet")),
                                    text(QStringLiteral("o")), lineEnd(attrs("list", "ordered")),
                                    text(QStringLiteral("c")), lineEnd(attrs("list", "checked")),
                                    text(QStringLiteral("u")),
                                    lineEnd(attrs("list", "unchecked"))});
    QTest::newRow("code, quote and alignment")
        << body({text(QStringLiteral("x = 1")), lineEnd(attrs("code-block", "python")),
                 text(QStringLiteral("y")), lineEnd(attrs("code-block", true)),
                 text(QStringLiteral("said")), lineEnd(attrs("blockquote", true)),
                 text(QStringLiteral("mid")), lineEnd(attrs("align", "center")),
                 text(QStringLiteral("full")), lineEnd(attrs("align", "justify"))});
    QTest::newRow("inline formatting")
        << body({text(QStringLiteral("b"), attrs("bold", true)),
                 text(QStringLiteral("i"), attrs("italic", true)),
                 text(QStringLiteral("u"), attrs("underline", true)),
                 text(QStringLiteral("s"), attrs("strike", true)),
                 text(QStringLiteral("c"), attrs("code", true)),
                 text(QStringLiteral("l"), attrs("link", "https://example.com")), lineEnd()});
    QTest::newRow("attachments and dividers")
        << body({attachment(QStringLiteral("a1")), lineEnd(), divider(), lineEnd(),
                 text(QStringLiteral("after")), lineEnd()});
    QTest::newRow("table with header between lines") << body(
        {text(QStringLiteral("before")), lineEnd(),
         table({{QStringLiteral("h1"), QStringLiteral("h2")}, {QStringLiteral("a"), QString()}},
               true),
         lineEnd(), text(QStringLiteral("after")), lineEnd()});
    QTest::newRow("table as the last line")
        << body({table({{QStringLiteral("only")}}, false), lineEnd()});
    QTest::newRow("unknown embed and carried attributes") << body(
        {embed(QStringLiteral("video"), QStringLiteral("v.mp4")), lineEnd(),
         text(QStringLiteral("x"), attrs("color", "#ff0000")), lineEnd(attrs("indent", 1))});
}

// The window is shown so that layout really runs. processEvents lets queued work finish, so
// nothing deferred can change the body or mark the editor modified before the checks.
void TestNoteEditorCore::loadingGivesTheSameBodyBack()
{
    QFETCH(QString, body);
    NoteEditor editor;
    editor.resize(600, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    editor.loadNote(QStringLiteral("n1"), body, false);
    QCoreApplication::processEvents();
    QCOMPARE(editor.saveToDelta(), body);
    QVERIFY(!editor.isModified());
    // Only the load itself announces the saved state.
    QCOMPARE(saved.size(), 1);
}

// The short body fits in 400 pixels. Four thousand lines, and a table of 60 rows by 40 cells, are
// both taller than the view.
void TestNoteEditorCore::loadedBodyIsLaidOutAtTheViewWidth_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("scrolls");

    QStringList lines;
    for (int i = 0; i < 4000; ++i)
        lines << QStringLiteral("line %1 of a long note").arg(i);
    QList<QStringList> rows;
    for (int r = 0; r < 60; ++r) {
        QStringList row;
        for (int c = 0; c < 40; ++c)
            row << QStringLiteral("cell %1.%2").arg(r).arg(c);
        rows << row;
    }
    QTest::newRow("short") << plainBody({QStringLiteral("one line")}) << false;
    QTest::newRow("long") << plainBody(lines) << true;
    QTest::newRow("big table") << body({table(rows, true), lineEnd()}) << true;
}

void TestNoteEditorCore::loadedBodyIsLaidOutAtTheViewWidth()
{
    QFETCH(QString, body);
    QFETCH(bool, scrolls);
    NoteEditor editor;
    editor.resize(600, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.loadNote(QStringLiteral("n1"), body, false);

    // The body is laid out at the width of the view, the scroll bar shown
    // only when it is taller than the view, and the editor can reach its end.
    QCOMPARE(editor.document()->pageSize().width(), qreal(editor.viewport()->width()));
    QCOMPARE(editor.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    const QRectF last =
        editor.document()->documentLayout()->blockBoundingRect(editor.document()->lastBlock());
    QVERIFY(last.height() > 0);
    // The last block starts below the visible height exactly when the body must scroll.
    QCOMPARE(last.top() > editor.viewport()->height(), scrolls);
    // QTRY_COMPARE waits, because the scroll bar's visibility is updated by events that follow
    // layout.
    QTRY_COMPARE(editor.verticalScrollBar()->isVisible(), scrolls);
    QCOMPARE(editor.saveToDelta(), body);
}

// The note refers to an attachment that storage does not have.
void TestNoteEditorCore::refreshingAttachmentsIsNoEdit()
{
    Storage storage;
    NoteEditor editor;
    editor.setAttachmentRepository(storage.repository.get());
    editor.loadNote(QStringLiteral("note-1"),
                    body({attachment(QStringLiteral("missing")), lineEnd()}), false);
    QSignalSpy saved(&editor, &NoteEditor::savedStateChanged);
    QSignalSpy words(&editor, &NoteEditor::wordCountChanged);
    // Refreshing the attachment cache redraws the note but is no edit. It emits no saved state or
    // word count and leaves the editor unmodified.
    editor.invalidateAttachmentCache();
    QCOMPARE(saved.size(), 0);
    QCOMPARE(words.size(), 0);
    QVERIFY(!editor.isModified());
    QVERIFY(editor.acceptDrops());
}

QTEST_MAIN(TestNoteEditorCore)
#include "tst_noteeditor_core.moc"
