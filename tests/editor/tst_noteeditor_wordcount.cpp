// SPDX-License-Identifier: MIT
// The editor's word count: by its definition for every kind of line, and exact after
// every edit, random edits and commands, and undo.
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

/// The word count by its definition: runs of non-space characters of the plain text.
int referenceWordCount(const QTextDocument *document)
{
    return document->toPlainText()
        .split(QRegularExpression(QStringLiteral("\\s+"),
                                  QRegularExpression::UseUnicodePropertiesOption),
               Qt::SkipEmptyParts)
        .size();
}

} // namespace

class TestNoteEditorWordCount : public QObject
{
    Q_OBJECT

private slots:
    void wordCount_data();
    void wordCount();
    void wordCountFollowsEveryEdit();
    void wordCountStaysExactUnderRandomEdits();
    void wordCountAfterUndoingARemovalAcrossATable();
    void wordCountStaysExactUnderRandomCommands();
};

void TestNoteEditorWordCount::wordCount_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("count");
    // Blanks alone, and empty lines, hold no run of non-space characters, so the count is 0.
    QTest::newRow("blanks and empty lines")
        << plainBody({QStringLiteral("   "), QString(), QStringLiteral("  ")}) << 0;
    QTest::newRow("two spaces and a line break")
        << plainBody({QStringLiteral("one  two"), QStringLiteral("three")}) << 3;
    // Going by the expected counts, an attachment or a divider standing alone counts as one word.
    // One touching a word with no blank between joins that word instead.
    QTest::newRow("attachment between blanks")
        << body({text(QStringLiteral("see ")), attachment(QStringLiteral("a")),
                 text(QStringLiteral(" here")), lineEnd()})
        << 3;
    QTest::newRow("divider on its own line")
        << body({text(QStringLiteral("above")), lineEnd(), divider(), lineEnd()}) << 2;
    QTest::newRow("object glued to a word")
        << body({text(QStringLiteral("word")), attachment(QStringLiteral("a")), lineEnd()}) << 1;
    // The count takes in the words inside cells: "intro", "a", "b", "c" and "d" make 5, and the
    // empty cell adds nothing.
    QTest::newRow("table cells") << body({text(QStringLiteral("intro")), lineEnd(),
                                          table({{QStringLiteral("a b"), QStringLiteral("c")},
                                                 {QString(), QStringLiteral("d")}},
                                                true),
                                          lineEnd()})
                                 << 5;
    QTest::newRow("no-break and ideographic spaces separate words")
        << plainBody({QStringLiteral("a\u00A0b\u3000c")}) << 3;
}

void TestNoteEditorWordCount::wordCount()
{
    QFETCH(QString, body);
    QFETCH(int, count);
    NoteEditor editor;
    // The spy is made before loading, so the count sent during loadNote is the last emission seen.
    QSignalSpy words(&editor, &NoteEditor::wordCountChanged);
    editor.loadNote(QStringLiteral("n1"), body, false);
    QCOMPARE(editor.wordCount(), count);
    QCOMPARE(words.last().first().toInt(), count);
}

void TestNoteEditorWordCount::wordCountFollowsEveryEdit()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n1"), plainBody({QStringLiteral("one two")}), false);
    QSignalSpy words(&editor, &NoteEditor::wordCountChanged);
    // Position 7 is the end of "one two", so " three" appends a third word.
    placeCaret(editor, 7);
    QTest::keyClicks(&editor, QStringLiteral(" three"));
    QCOMPARE(words.last().first().toInt(), 3);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("four"));
    QCOMPARE(words.last().first().toInt(), 4);
    // Joining two lines glues two words into one.
    placeCaretInBlock(editor, 1);
    // With the caret at the start of the second line, Backspace joins "one two three" and "four".
    // "threefour" leaves 3 words.
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(words.last().first().toInt(), 3);
    editor.undo();
    QCOMPARE(editor.wordCount(), 4);
    editor.selectAll();
    QTest::keyClick(&editor, Qt::Key_Delete);
    // Select all then Delete empties the note, and the signal must report 0.
    QCOMPARE(words.last().first().toInt(), 0);
}

void TestNoteEditorWordCount::wordCountStaysExactUnderRandomEdits()
{
    // The count is kept block by block; after any sequence of edits, undos and
    // redos it equals a count over the whole text.
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n1"),
                    body({text(QStringLiteral("alpha beta")), lineEnd(attrs("list", "bullet")),
                          text(QStringLiteral("gamma")), lineEnd(),
                          table({{QStringLiteral("x y"), QStringLiteral("z")}}, false), lineEnd(),
                          text(QStringLiteral("delta  epsilon")), lineEnd()}),
                    false);
    // The fixed seed gives the same 400 steps on every run, so a failure can be repeated.
    QRandomGenerator random(42);
    // The pieces include line breaks, to split blocks, and a no-break space, which separates words
    // only under the Unicode-aware match.
    const QStringList pieces = {QStringLiteral("a"),     QStringLiteral(" "),
                                QStringLiteral("word "), QStringLiteral("\n"),
                                QStringLiteral("x\ny"),  QStringLiteral("\u00A0")};
    for (int step = 0; step < 400; ++step) {
        // characterCount includes the final paragraph separator. Subtracting one gives the last
        // valid cursor position, and bounded(length + 1) picks from 0 to that position inclusive.
        const int length = editor.document()->characterCount() - 1;
        QTextCursor cursor(editor.document());
        cursor.setPosition(random.bounded(length + 1));
        // Five outcomes: cases 0 and 1 insert, so insertion is drawn twice as often; 2 deletes; 3
        // undoes; 4 redoes.
        switch (random.bounded(5)) {
        case 0:
        case 1:
            cursor.insertText(pieces.at(random.bounded(int(pieces.size()))));
            break;
        case 2:
            // bounded(6) extends the selection by 0 to 5 characters, clamped at the end of the
            // text. A zero-length selection removes nothing.
            cursor.setPosition(qMin(length, cursor.position() + random.bounded(6)),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 3:
            editor.undo();
            break;
        default:
            editor.redo();
            break;
        }
        // The check runs after every single step, so a drift is caught at the step that caused it.
        QCOMPARE(editor.wordCount(), referenceWordCount(editor.document()));
    }
}

void TestNoteEditorWordCount::wordCountAfterUndoingARemovalAcrossATable()
{
    // Undoing the removal of list items, a table and the start of the line
    // after it reports a changed range that stops short of the lines it puts
    // back.
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n1"),
                    body({text(QStringLiteral("alpha beta")), lineEnd(attrs("list", "bullet")),
                          text(QStringLiteral("gamma delta")), lineEnd(attrs("list", "bullet")),
                          table({{QStringLiteral("x y"), QStringLiteral("z")}}, true), lineEnd(),
                          text(QStringLiteral("eta theta")), lineEnd()}),
                    false);
    // The nine words are alpha, beta, gamma, delta, x, y, z, eta and theta.
    QCOMPARE(editor.wordCount(), 9);
    // The selection runs between position 4, after "alph", and the start of the last line. Delete
    // removes everything between them, leaving "alph" joined to "eta theta".
    placeCaret(editor, editor.document()->lastBlock().position(), 4);
    QTest::keyClick(&editor, Qt::Key_Delete);
    QCOMPARE(editor.toPlainText(), QStringLiteral("alpheta theta"));
    QCOMPARE(editor.wordCount(), 2);
    // Undo, redo and a second undo each bring the count back. Both directions are checked, and a
    // repeated undo is checked too.
    editor.undo();
    QCOMPARE(editor.wordCount(), 9);
    editor.redo();
    QCOMPARE(editor.wordCount(), 2);
    editor.undo();
    QCOMPARE(editor.wordCount(), 9);
}

void TestNoteEditorWordCount::wordCountStaysExactUnderRandomCommands()
{
    // The editor's own commands and keys, mixed with undo and redo, over lists
    // and a table.
    for (quint32 seed = 1; seed <= 12; ++seed) {
        NoteEditor editor;
        editor.loadNote(
            QStringLiteral("n1"),
            body({text(QStringLiteral("alpha beta")), lineEnd(attrs("list", "bullet")),
                  text(QStringLiteral("gamma delta")), lineEnd(attrs("list", "unchecked")),
                  text(QStringLiteral("eps zeta")), lineEnd(),
                  table({{QStringLiteral("x y"), QStringLiteral("z")}}, true), lineEnd(),
                  text(QStringLiteral("eta theta")), lineEnd()}),
            false);
        QRandomGenerator random(seed);
        for (int step = 0; step < 150; ++step) {
            const int length = editor.document()->characterCount() - 1;
            // The caret moves to a random spot before every action, so commands hit list lines,
            // table cells and plain lines alike.
            placeCaret(editor, random.bounded(length + 1));
            // Twelve outcomes: cases 0 to 10 each do one action, and 11 undoes twice.
            switch (random.bounded(12)) {
            case 0:
                QTest::keyClicks(&editor, QStringLiteral("w "));
                break;
            case 1:
                QTest::keyClick(&editor, Qt::Key_Return);
                break;
            case 2:
                QTest::keyClick(&editor, Qt::Key_Backspace);
                break;
            case 3:
                // Both ends are random, so the selection may run backwards or be empty before
                // Delete.
                placeCaret(editor, random.bounded(length + 1), random.bounded(length + 1));
                QTest::keyClick(&editor, Qt::Key_Delete);
                break;
            case 4:
                editor.undo();
                break;
            case 5:
                editor.redo();
                break;
            case 6:
                editor.toggleBulletList();
                break;
            case 7:
                // Key chords go through the editor's key handling, so whatever it binds to them
                // runs as it would for a user.
                QTest::keyClick(&editor, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case 8:
                QTest::keyClick(&editor, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case 9:
                QTest::keyClick(&editor, Qt::Key_Down, Qt::AltModifier);
                break;
            case 10:
                // The fragment adds two lines and four words at the caret.
                editor.insertDeltaFragment(QJsonArray{text(QStringLiteral("p q\nr s\n"))});
                break;
            default:
                editor.undo();
                editor.undo();
                break;
            }
            // The message names the seed and step, so a failure can be replayed.
            QVERIFY2(editor.wordCount() == referenceWordCount(editor.document()),
                     qPrintable(QStringLiteral("seed %1, step %2").arg(seed).arg(step)));
        }
    }
}

QTEST_MAIN(TestNoteEditorWordCount)
#include "tst_noteeditor_wordcount.moc"
