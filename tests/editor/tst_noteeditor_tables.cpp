// SPDX-License-Identifier: MIT
// Tables: the Insert Table dialog, inserting, the row, column and table
// operations, and moving between cells with Tab and Backtab.
#include "document/editortheme.h"
#include "editor/noteeditor.h"
#include "tests/editor/editortesting.h"

#include <QCheckBox>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <QTextTable>

using namespace EditorTesting;

namespace {

// Walks the blocks from the start of the document and returns the table holding the first block
// that lies in one, so with several tables it gives the earliest; it returns nullptr when no block
// is in a table, which the deletion tests use to check that a table is gone.
QTextTable *firstTable(NoteEditor &editor)
{
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        if (QTextTable *table = QTextCursor(block).currentTable())
            return table;
    }
    return nullptr;
}

// Names the caret's cell as "row,column" (for example "1,0" for the first cell of the second row),
// or "outside" when the caret is in no table, so a failed comparison prints readable positions.
QString cellOf(NoteEditor &editor)
{
    QTextTable *table = editor.textCursor().currentTable();
    if (!table)
        return QStringLiteral("outside");
    // cellAt with a cursor finds the cell from the cursor's position, so the caret must already be
    // inside this table.
    const QTextTableCell cell = table->cellAt(editor.textCursor());
    return QStringLiteral("%1,%2").arg(cell.row()).arg(cell.column());
}

/// A note of one 2×2 table without a header, "a b" over "c d", and the line below it.
QString gridNote()
{
    return body({table({{QStringLiteral("a"), QStringLiteral("b")},
                        {QStringLiteral("c"), QStringLiteral("d")}},
                       false),
                 lineEnd()});
}

} // namespace

// Each private slot runs as one test; a slot ending in _data fills the rows that QFETCH reads in
// the slot of the same name, which then runs once per row.
class TestNoteEditorTables : public QObject
{
    Q_OBJECT

private slots:
    void dialogLimitsAndAnswers();
    void dialogCancelGivesNothing();
    void insertBelowALineOfText();
    void insertInPlaceOfAnEmptyLine();
    void noTableInsideATable();
    void headerRowIsBoldWithBackground();
    void tableWithoutHeader();
    void rowAndColumnOperations();
    void headerCellsLookAsReopenedAtOnce_data();
    void headerCellsLookAsReopenedAtOnce();
    void deletingTheLastRowOrColumnDeletesTheTable_data();
    void deletingTheLastRowOrColumnDeletesTheTable();
    void deletingATableKeepsTheLinesAroundIt_data();
    void deletingATableKeepsTheLinesAroundIt();
    void deletingAnInsertedTableGivesTheNoteBack();
    void tabMovesThroughCells();
    void backtabMovesBack();
};

// The dialog is inspected and answered from the callback, which also sets values outside the spin
// boxes' ranges to check that the returned spec holds the clamped numbers.
void TestNoteEditorTables::dialogLimitsAndAnswers()
{
    QString title;
    QList<int> limits;
    bool headerChecked = false;
    // The lambda captures by reference, so what it records is still readable after
    // promptForTableSpec returns.
    answerNextDialog([&](QDialog *dialog) {
        title = dialog->windowTitle();
        const QList<QSpinBox *> spins = dialog->findChildren<QSpinBox *>();
        // Each spin box adds minimum, maximum and value in turn, so the expected list {1, 100, 3,
        // 1, 20, 3} reads as a first box from 1 to 100 starting at 3 and a second from 1 to 20
        // starting at 3.
        for (QSpinBox *spin : spins)
            limits << spin->minimum() << spin->maximum() << spin->value();
        auto *header = dialog->findChild<QCheckBox *>();
        headerChecked = header->isChecked();
        // QSpinBox::setValue clamps to the range, so 101 becomes 100 and 0 becomes 1; the spec's
        // rows of 100 and columns of 1 show that the first box is rows and the second columns.
        spins.at(0)->setValue(101); // beyond the limit: kept at 100
        spins.at(1)->setValue(0);   // below it: kept at 1
        header->setChecked(false);
        dialog->accept();
    });
    // A null parent is enough here because the callback answers the dialog.
    const std::optional<NoteEditor::TableSpec> spec = NoteEditor::promptForTableSpec(nullptr);
    QCOMPARE(title, QStringLiteral("Insert Table"));
    QCOMPARE(limits, QList<int>({1, 100, 3, 1, 20, 3}));
    QVERIFY(headerChecked);
    QVERIFY(spec);
    QCOMPARE(spec->rows, 100);
    QCOMPARE(spec->columns, 1);
    QCOMPARE(spec->headerRow, false);
}

// Rejecting the dialog must give an empty optional rather than a spec with default values.
void TestNoteEditorTables::dialogCancelGivesNothing()
{
    answerNextDialog([](QDialog *dialog) { dialog->reject(); });
    QVERIFY(!NoteEditor::promptForTableSpec(nullptr));
}

// The caret sits inside "first line" at offset 3, and the table must go below that whole line
// without splitting it.
void TestNoteEditorTables::insertBelowALineOfText()
{
    NoteEditor editor;
    const QString original = plainBody({QStringLiteral("first line"), QStringLiteral("next")});
    editor.loadNote(QStringLiteral("n"), original, false);
    placeCaret(editor, 3);
    editor.insertTable(2, 3, false);
    QCOMPARE(
        editor.saveToDelta(),
        body({text(QStringLiteral("first line")), lineEnd(),
              table({{QString(), QString(), QString()}, {QString(), QString(), QString()}}, false),
              lineEnd(), text(QStringLiteral("next")), lineEnd()}));
    // After inserting, the caret is in the first cell, so typing goes straight into it.
    QCOMPARE(cellOf(editor), QStringLiteral("0,0"));
    QTest::keyClicks(&editor, QStringLiteral("x"));
    QCOMPARE(firstTable(editor)->cellAt(0, 0).firstCursorPosition().block().text(),
             QStringLiteral("x"));
    // Two undos, one for the typed "x" and one for the insertion, restore the note, so the whole
    // insertion is a single undo step.
    editor.undo();
    editor.undo();
    QCOMPARE(editor.saveToDelta(), original);
}

// On an empty line the table takes that line's place: the saved body has no empty line left
// between "above" and the table.
void TestNoteEditorTables::insertInPlaceOfAnEmptyLine()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    plainBody({QStringLiteral("above"), QString(), QStringLiteral("below")}),
                    false);
    placeCaretInBlock(editor, 1);
    editor.insertTable(1, 1, false);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("above")), lineEnd(), table({{QString()}}, false), lineEnd(),
                   text(QStringLiteral("below")), lineEnd()}));
}

// With the caret in a cell, insertTable leaves the note as it was, for a valid size and for zero
// rows alike.
void TestNoteEditorTables::noTableInsideATable()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), body({table({{QStringLiteral("a")}}, false), lineEnd()}),
                    false);
    // firstPosition of the table is inside its first cell, so the caret is in the table.
    placeCaret(editor, firstTable(editor)->firstPosition());
    QVERIFY(editor.cursorInTable());
    const QString before = editor.saveToDelta();
    editor.insertTable(2, 2, true);
    QCOMPARE(editor.saveToDelta(), before);
    editor.insertTable(0, 2, true);
    QCOMPARE(editor.saveToDelta(), before);
}

// A header row gives the table a header row count of 1, the theme's header background on each cell
// of row 0 and no background property at all on the cells of row 1.
void TestNoteEditorTables::headerRowIsBoldWithBackground()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QString()}), false);
    editor.insertTable(2, 2, true);
    QTextTable *inserted = firstTable(editor);
    QCOMPARE(inserted->format().headerRowCount(), 1);
    for (int column = 0; column < 2; ++column) {
        QCOMPARE(inserted->cellAt(0, column).format().background().color(),
                 EditorTheme::tableHeaderBackground());
        QVERIFY(!inserted->cellAt(1, column).format().hasProperty(QTextFormat::BackgroundBrush));
    }
    // The caret is in cell 0,0 after inserting, so "Name" lands in the first header cell and the
    // saved table carries its header flag as true.
    QTest::keyClicks(&editor, QStringLiteral("Name"));
    QCOMPARE(editor.saveToDelta(),
             body({table({{QStringLiteral("Name"), QString()}, {QString(), QString()}}, true),
                   lineEnd()}));
    // The background is still there after typing.
    QCOMPARE(inserted->cellAt(0, 0).format().background().color(),
             EditorTheme::tableHeaderBackground());
}

// Without a header the table format has no header rows and the saved table's flag is false.
void TestNoteEditorTables::tableWithoutHeader()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QString()}), false);
    editor.insertTable(1, 2, false);
    QCOMPARE(firstTable(editor)->format().headerRowCount(), 0);
    QTest::keyClicks(&editor, QStringLiteral("plain"));
    QCOMPARE(editor.saveToDelta(),
             body({table({{QStringLiteral("plain"), QString()}}, false), lineEnd()}));
}

// Starts with the caret in cell 1,1 holding "d" and checks, after each command, where "d" ends up,
// which shows that the caret stays in that cell.
void TestNoteEditorTables::rowAndColumnOperations()
{
    NoteEditor editor;
    const QString original = gridNote();
    editor.loadNote(QStringLiteral("n"), original, false);
    QTextTable *grid = firstTable(editor);
    editor.setTextCursor(grid->cellAt(1, 1).firstCursorPosition());

    // A row above pushes "d" down to row 2.
    editor.insertRowAbove();
    QCOMPARE(grid->rows(), 3);
    QCOMPARE(grid->cellAt(2, 1).firstCursorPosition().block().text(), QStringLiteral("d"));
    // The caret is still in the row of "d" (row 2), so the new row is row 3 and empty.
    editor.insertRowBelow();
    QCOMPARE(grid->rows(), 4);
    QCOMPARE(grid->cellAt(3, 1).firstCursorPosition().block().text(), QString());
    // A column to the left moves "d" to column 2; the column to the right then goes after it, so
    // "d" stays at 2,2 in a 4×4 table.
    editor.insertColumnLeft();
    QCOMPARE(grid->columns(), 3);
    editor.insertColumnRight();
    QCOMPARE(grid->columns(), 4);
    QCOMPARE(grid->cellAt(2, 2).firstCursorPosition().block().text(), QStringLiteral("d"));

    // Deleting the caret's column and row leaves 3×3.
    editor.deleteCurrentColumn();
    editor.deleteCurrentRow();
    QCOMPARE(grid->rows(), 3);
    QCOMPARE(grid->columns(), 3);
    // Each operation is one undo step.
    for (int step = 0; step < 6; ++step)
        editor.undo();
    QCOMPARE(editor.saveToDelta(), original);
    // Six commands undone in six steps give the original back, and no undo step is left, so
    // loading the note is not on the undo stack.
    QVERIFY(!editor.document()->isUndoAvailable());

    // Outside a table the operations do nothing.
    placeCaret(editor, editor.document()->characterCount() - 1);
    editor.insertRowAbove();
    editor.deleteCurrentTable();
    QCOMPARE(editor.saveToDelta(), original);
}

// Each row names a command and the header-table cell the caret starts in; each command either
// changes the table's shape or puts new text into a header cell.
void TestNoteEditorTables::headerCellsLookAsReopenedAtOnce_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("Insert Row Above the header row") << QStringLiteral("row above") << 0 << 0;
    QTest::newRow("Insert Row Below the header row") << QStringLiteral("row below") << 0 << 1;
    QTest::newRow("Insert Column After the last one") << QStringLiteral("column right") << 1 << 1;
    QTest::newRow("Insert Column Before the first one") << QStringLiteral("column left") << 1 << 0;
    QTest::newRow("Delete Row of the header row") << QStringLiteral("delete row") << 0 << 0;
    QTest::newRow("link typed into a header cell") << QStringLiteral("link") << 0 << 1;
    QTest::newRow("Return in an empty header cell") << QStringLiteral("return") << 0 << 1;
    QTest::newRow("plain text pasted into a header cell") << QStringLiteral("paste text") << 0 << 1;
    QTest::newRow("HTML pasted into a header cell") << QStringLiteral("paste html") << 0 << 0;
    QTest::newRow("Markdown pasted into a header cell")
        << QStringLiteral("paste markdown") << 0 << 0;
    QTest::newRow("a copied line pasted into a header cell")
        << QStringLiteral("paste line") << 0 << 1;
}

// After each command the header row must already look as it does when the note is reopened, and
// the command must stay a single undo step.
void TestNoteEditorTables::headerCellsLookAsReopenedAtOnce()
{
    // A header cell is read back bold with the header background: it is shown
    // so at once, so that saving without an edit gives the same body twice.
    QFETCH(QString, command);
    QFETCH(int, row);
    QFETCH(int, column);
    // The local subclass makes QTextEdit's protected insertFromMimeData callable, so a paste can
    // be fed without the clipboard.
    class Editor : public NoteEditor
    {
    public:
        using NoteEditor::insertFromMimeData;
    } editor;
    // Cell 0,1 of the header row is empty, which the "Return in an empty header cell" row relies
    // on.
    const QString original =
        body({table({{QStringLiteral("h1"), QString()}, {QStringLiteral("a"), QStringLiteral("b")}},
                    true),
              lineEnd()});
    editor.loadNote(QStringLiteral("n"), original, false);
    QTextTable *grid = firstTable(editor);
    // The caret goes to the end of the cell, so typed or pasted text is added after any text the
    // cell already has.
    editor.setTextCursor(grid->cellAt(row, column).lastCursorPosition());
    // The MIME data stays empty unless a paste command fills it below.
    QMimeData data;
    if (command == QLatin1String("row above"))
        editor.insertRowAbove();
    else if (command == QLatin1String("row below"))
        editor.insertRowBelow();
    else if (command == QLatin1String("column right"))
        editor.insertColumnRight();
    else if (command == QLatin1String("column left"))
        editor.insertColumnLeft();
    else if (command == QLatin1String("delete row"))
        editor.deleteCurrentRow();
    else if (command == QLatin1String("link"))
        editor.insertLink(QStringLiteral("https://a.org"));
    else if (command == QLatin1String("return"))
        QTest::keyClick(&editor, Qt::Key_Return);
    else if (command == QLatin1String("paste text"))
        data.setText(QStringLiteral(" more"));
    else if (command == QLatin1String("paste html"))
        data.setHtml(QStringLiteral("<p>more</p>"));
    else if (command == QLatin1String("paste markdown"))
        data.setData(QStringLiteral("text/markdown"), "*more*");
    else
        data.setData(NoteEditor::DeltaMimeType, plainBody({QStringLiteral("more")}).toUtf8());
    // Every paste row, including the copied-line row handled by the final else, shares this one
    // call.
    if (command.startsWith(QLatin1String("paste")))
        editor.insertFromMimeData(&data);
    // The command and the header row's new look are one undo step.
    const QString changed = editor.saveToDelta();
    // Undo restores the original body and redo the changed one exactly, so the command and any
    // restyling of the header are one step.
    editor.undo();
    QCOMPARE(editor.saveToDelta(), original);
    editor.redo();
    QCOMPARE(editor.saveToDelta(), changed);
    // Text typed after redo must take the header look too, wherever in the header row the caret
    // is.
    QTest::keyClicks(&editor, QStringLiteral("x"));

    // Every fragment in every block of every header cell is checked for the header background and
    // at least bold weight; QVERIFY2 prints the text of a failing fragment.
    for (int c = 0; c < grid->columns(); ++c) {
        const QTextTableCell cell = grid->cellAt(0, c);
        QCOMPARE(cell.format().background().color(), EditorTheme::tableHeaderBackground());
        QTextCursor text = cell.firstCursorPosition();
        text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        // A cell can hold several blocks after Return or a pasted line, so the loop walks each
        // block up to the cell's last position.
        for (QTextBlock block = text.block();
             block.isValid() && block.position() <= text.position(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                QVERIFY2(it.fragment().charFormat().fontWeight() >= QFont::Bold,
                         qPrintable(it.fragment().text()));
        }
    }
    // Rows below the header must carry no background property, not even an inserted or moved one.
    for (int r = 1; r < grid->rows(); ++r) {
        for (int c = 0; c < grid->columns(); ++c)
            QVERIFY(!grid->cellAt(r, c).format().hasProperty(QTextFormat::BackgroundBrush));
    }
    // Saving, reopening and saving again must give the same body, so the look shown after the
    // command matches what loading produces.
    const QString saved = editor.saveToDelta();
    NoteEditor reopened;
    reopened.loadNote(QStringLiteral("n"), saved, false);
    QCOMPARE(reopened.saveToDelta(), saved);
}

// Each row is a note with a line above and below a table that is one row wide or one column wide,
// and which of the two deletions to use.
void TestNoteEditorTables::deletingTheLastRowOrColumnDeletesTheTable_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("byRow");
    QTest::newRow("only row") << body({text(QStringLiteral("before")), lineEnd(),
                                       table({{QStringLiteral("a"), QStringLiteral("b")}}, false),
                                       lineEnd(), text(QStringLiteral("after")), lineEnd()})
                              << true;
    QTest::newRow("only column") << body({text(QStringLiteral("before")), lineEnd(),
                                          table({{QStringLiteral("a")}, {QStringLiteral("b")}},
                                                true),
                                          lineEnd(), text(QStringLiteral("after")), lineEnd()})
                                 << false;
}

// Deleting the only row or column removes the whole table, keeps both neighbouring lines and
// leaves no "table" text in the saved body; one undo gives the note back.
void TestNoteEditorTables::deletingTheLastRowOrColumnDeletesTheTable()
{
    QFETCH(QString, note);
    QFETCH(bool, byRow);
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), note, false);
    editor.setTextCursor(firstTable(editor)->cellAt(0, 0).firstCursorPosition());
    if (byRow)
        editor.deleteCurrentRow();
    else
        editor.deleteCurrentColumn();
    QVERIFY(!firstTable(editor));
    QVERIFY(editor.toPlainText().contains(QStringLiteral("before")));
    QVERIFY(editor.toPlainText().contains(QStringLiteral("after")));
    QVERIFY(!editor.saveToDelta().contains(QStringLiteral("table")));
    editor.undo();
    QCOMPARE(editor.saveToDelta(), note);
}

// Each row gives a note, the body expected after the deletion and which deletion to run; "xy" is
// the note with the table's two neighbouring lines and nothing else.
void TestNoteEditorTables::deletingATableKeepsTheLinesAroundIt_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("command");
    const QJsonObject grid = table({{QStringLiteral("a"), QStringLiteral("b")}}, false);
    const QJsonObject other = table({{QStringLiteral("c")}}, true);
    const QString around = body({text(QStringLiteral("x")), lineEnd(), grid, lineEnd(),
                                 text(QStringLiteral("y")), lineEnd()});
    const QString xy = plainBody({QStringLiteral("x"), QStringLiteral("y")});
    QTest::newRow("between two lines") << around << xy << QStringLiteral("table");
    QTest::newRow("its only row") << around << xy << QStringLiteral("row");
    QTest::newRow("its only column")
        << body({text(QStringLiteral("x")), lineEnd(), table({{QStringLiteral("a")}}, false),
                 lineEnd(), text(QStringLiteral("y")), lineEnd()})
        << xy << QStringLiteral("column");
    // Attributes on the lines around the table, a level-2 heading and a checked list item, must
    // survive the deletion.
    QTest::newRow("between a heading and a list item")
        << body({text(QStringLiteral("x")), lineEnd(attrs("header", 2)), grid, lineEnd(),
                 text(QStringLiteral("y")), lineEnd(attrs("list", "checked"))})
        << body({text(QStringLiteral("x")), lineEnd(attrs("header", 2)), text(QStringLiteral("y")),
                 lineEnd(attrs("list", "checked"))})
        << QStringLiteral("table");
    // With empty lines on both sides, two empty lines are left.
    QTest::newRow("around an empty line")
        << body({lineEnd(), grid, lineEnd(), lineEnd()}) << plainBody({QString(), QString()})
        << QStringLiteral("table");
    QTest::newRow("first in the note")
        << body({grid, lineEnd(), text(QStringLiteral("y")), lineEnd()})
        << plainBody({QStringLiteral("y")}) << QStringLiteral("table");
    QTest::newRow("last in the note")
        << body({text(QStringLiteral("x")), lineEnd(), grid, lineEnd()})
        << plainBody({QStringLiteral("x")}) << QStringLiteral("table");
    // A note that held only the table keeps one empty line rather than no line at all.
    QTest::newRow("alone in the note")
        << body({grid, lineEnd()}) << plainBody({QString()}) << QStringLiteral("table");
    // Only the first table goes; the following table keeps its header flag and its place before
    // "y".
    QTest::newRow("right before another table")
        << body({grid, lineEnd(), other, lineEnd(), text(QStringLiteral("y")), lineEnd()})
        << body({other, lineEnd(), text(QStringLiteral("y")), lineEnd()})
        << QStringLiteral("table");
}

// Runs the chosen deletion with the caret in cell 0,0, then checks the saved body, that the caret
// is left outside any table, that the expected body loads back unchanged and that one undo
// restores the note.
void TestNoteEditorTables::deletingATableKeepsTheLinesAroundIt()
{
    QFETCH(QString, note);
    QFETCH(QString, expected);
    QFETCH(QString, command);
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), note, false);
    editor.setTextCursor(firstTable(editor)->cellAt(0, 0).firstCursorPosition());
    if (command == QLatin1String("row"))
        editor.deleteCurrentRow();
    else if (command == QLatin1String("column"))
        editor.deleteCurrentColumn();
    else
        editor.deleteCurrentTable();
    QCOMPARE(editor.saveToDelta(), expected);
    QVERIFY(!editor.cursorInTable());
    // Reopened, the note is the same.
    NoteEditor reopened;
    reopened.loadNote(QStringLiteral("n"), expected, false);
    QCOMPARE(reopened.saveToDelta(), expected);
    editor.undo();
    QCOMPARE(editor.saveToDelta(), note);
}

// Position 1 is the end of "x"; inserting a table there and deleting it must give back the same
// two lines with no extra block left, so the document again has exactly 2 blocks.
void TestNoteEditorTables::deletingAnInsertedTableGivesTheNoteBack()
{
    NoteEditor editor;
    const QString note = plainBody({QStringLiteral("x"), QStringLiteral("y")});
    editor.loadNote(QStringLiteral("n"), note, false);
    placeCaret(editor, 1);
    editor.insertTable(2, 2, true);
    QVERIFY(editor.cursorInTable());
    editor.deleteCurrentTable();
    QCOMPARE(editor.saveToDelta(), note);
    QCOMPARE(editor.document()->blockCount(), 2);
}

// Tab goes from the end of one cell to the start of the next, then wraps to the next row; from the
// last cell it appends a row and moves to that row's first cell.
void TestNoteEditorTables::tabMovesThroughCells()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), gridNote(), false);
    QTextTable *grid = firstTable(editor);
    editor.setTextCursor(grid->cellAt(0, 0).lastCursorPosition());
    QTest::keyClick(&editor, Qt::Key_Tab);
    QCOMPARE(cellOf(editor), QStringLiteral("0,1"));
    QCOMPARE(editor.textCursor().position(), grid->cellAt(0, 1).firstPosition());
    QTest::keyClick(&editor, Qt::Key_Tab);
    QCOMPARE(cellOf(editor), QStringLiteral("1,0"));
    QTest::keyClick(&editor, Qt::Key_Tab);
    // The third Tab reached cell 1,1, the last of the 2×2 grid, so this one adds row 2.
    QTest::keyClick(&editor, Qt::Key_Tab); // from the last cell: a new row
    QCOMPARE(grid->rows(), 3);
    QCOMPARE(cellOf(editor), QStringLiteral("2,0"));
    // Tab never types a tab character into a cell.
    QVERIFY(!editor.toPlainText().contains(QLatin1Char('\t')));
}

// Backtab goes from the first cell of a row to the last cell of the row above; in cell 0,0 it
// stays put and, unlike Tab at the last cell, changes nothing in the note.
void TestNoteEditorTables::backtabMovesBack()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), gridNote(), false);
    editor.setTextCursor(firstTable(editor)->cellAt(1, 0).lastCursorPosition());
    QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(cellOf(editor), QStringLiteral("0,1"));
    QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(cellOf(editor), QStringLiteral("0,0"));
    const QString before = editor.saveToDelta();
    QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(cellOf(editor), QStringLiteral("0,0"));
    QCOMPARE(editor.saveToDelta(), before);
}

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestNoteEditorTables)
#include "tst_noteeditor_tables.moc"
