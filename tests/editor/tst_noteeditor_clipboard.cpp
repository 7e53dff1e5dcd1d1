// SPDX-License-Identifier: MIT
// The editor's own clipboard format: cut or copied lines, tables and attachments
// come back whole where they are pasted, and an unreadable one falls back.
#include "editor/noteeditor.h"
#include "tests/editor/editortesting.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextTable>
#include <QUrl>

using namespace EditorTesting;

// Each private slot runs as one test. A slot ending in _data fills the rows that its namesake
// reads with QFETCH, and that test then runs once per row.
class TestNoteEditorClipboard : public QObject
{
    Q_OBJECT

private slots:
    void clipboardCarriesTheEditorFormat();
    void cutLinePastedElsewhereComesBackWhole_data();
    void cutLinePastedElsewhereComesBackWhole();
    void partOfALinePastesInline();
    void tablesComeBackWhole();
    void unreadableEditorFormatFallsBack();
    void attachmentsOfAnotherNoteAreCopied_data();
    void attachmentsOfAnotherNoteAreCopied();
    void attachmentsOfTheSameNoteAreShared();
};

// Selecting a whole line puts three forms on the clipboard: HTML, plain text, and the editor's own
// delta under DeltaMimeType. The delta keeps the line end with its heading attribute, so the
// line's block format goes with it.
void TestNoteEditorClipboard::clipboardCarriesTheEditorFormat()
{
    MimeEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("Head")), lineEnd(attrs("header", 2)),
                          text(QStringLiteral("body")), lineEnd()}),
                    false);
    selectLines(editor, 0, 0);
    // createMimeDataFromSelection hands back an object the caller owns. The unique_ptr deletes it,
    // and the reset below deletes the first object before taking ownership of the second.
    std::unique_ptr<QMimeData> data(editor.createMimeDataFromSelection());
    QVERIFY(data->hasHtml());
    // The text ends in a newline because the selection reaches past the line's end, and that line
    // end is what carries the heading.
    QCOMPARE(data->text(), QStringLiteral("Head\n"));
    QCOMPARE(QString::fromUtf8(data->data(NoteEditor::DeltaMimeType)),
             body({text(QStringLiteral("Head")), lineEnd(attrs("header", 2))}));

    // A part of a line has no line end.
    placeCaret(editor, 1, 3);
    // Positions 1 to 3 of "Head" cover "ea". With no line end inside the selection, the delta has
    // only the text op and no header attribute.
    data.reset(editor.createMimeDataFromSelection());
    QCOMPARE(QString::fromUtf8(data->data(NoteEditor::DeltaMimeType)),
             body({text(QStringLiteral("ea"))}));
}

// Each row is one line whose formatting must survive a cut and paste: block attributes on its line
// end, inline attributes on its text, or embeds.
void TestNoteEditorClipboard::cutLinePastedElsewhereComesBackWhole_data()
{
    QTest::addColumn<QJsonArray>("line");
    QTest::newRow("ticked check-box item")
        << QJsonArray{text(QStringLiteral("done")), lineEnd(attrs("list", "checked"))};
    QTest::newRow("code line with its language")
        << QJsonArray{text(QStringLiteral("x = 1")), lineEnd(attrs("code-block", "python"))};
    QTest::newRow("centred quote")
        << QJsonArray{text(QStringLiteral("said"), attrs("italic", true)),
                      lineEnd(QJsonObject{{QStringLiteral("blockquote"), true},
                                          {QStringLiteral("align"), QStringLiteral("center")}})};
    QTest::newRow("heading with a link") << QJsonArray{
        text(QStringLiteral("see ")), text(QStringLiteral("site"), attrs("link", "https://a.org")),
        lineEnd(attrs("header", 1))};
    QTest::newRow("attachment and divider")
        << QJsonArray{attachment(QStringLiteral("a1")), divider(), lineEnd()};
}

// The note is built as the bullet line "first", then the row's line, then "last". moved is the
// expected body once the row's line has been cut and pasted above "first". Two undos must then
// restore original exactly.
void TestNoteEditorClipboard::cutLinePastedElsewhereComesBackWhole()
{
    QFETCH(QJsonArray, line);
    QJsonArray original{text(QStringLiteral("first")), lineEnd(attrs("list", "bullet"))};
    for (const QJsonValue &op : std::as_const(line))
        original.append(op);
    original.append(text(QStringLiteral("last")));
    original.append(lineEnd());
    QJsonArray moved = line;
    moved.append(text(QStringLiteral("first")));
    moved.append(lineEnd(attrs("list", "bullet")));
    moved.append(text(QStringLiteral("last")));
    moved.append(lineEnd());

    MimeEditor editor;
    editor.loadNote(QStringLiteral("n"), body(original), false);
    selectLines(editor, 1, 1);
    editor.cut();
    // The cut takes the line together with its line end, so no empty line is left between "first"
    // and "last".
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("first")), lineEnd(attrs("list", "bullet")),
                   text(QStringLiteral("last")), lineEnd()}));
    // Position 0 is the start of "first". The pasted line end splits there, so the whole line
    // lands above "first" and does not merge into its text.
    placeCaret(editor, 0);
    editor.paste();
    QCOMPARE(editor.saveToDelta(), body(moved));
    // The first undo removes the paste and the second restores the cut. Each must be a single undo
    // step for this to give back original.
    editor.undo();
    editor.undo();
    QCOMPARE(editor.saveToDelta(), body(original));
}

// Copying part of a line, without its line end, pastes inline into the target line. The source
// line's block format does not come along.
void TestNoteEditorClipboard::partOfALinePastesInline()
{
    MimeEditor editor;
    editor.loadNote(
        QStringLiteral("n"),
        body({text(QStringLiteral("a ")), text(QStringLiteral("bold"), attrs("bold", true)),
              lineEnd(attrs("header", 3)), text(QStringLiteral("XY")),
              lineEnd(attrs("list", "ordered"))}),
        false);
    // In "a bold", positions 1 to 6 are " bold": the space is plain and the word is bold.
    placeCaret(editor, 1, 6);
    editor.copy();
    // The last block is "XY", so its position plus 1 is between X and Y.
    placeCaret(editor, editor.document()->lastBlock().position() + 1);
    editor.paste();
    // The space stays plain and "bold" stays bold. The target line keeps its ordered-list
    // attribute and gains no header, because the heading's line end was never copied.
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("a ")), text(QStringLiteral("bold"), attrs("bold", true)),
                   lineEnd(attrs("header", 3)), text(QStringLiteral("X ")),
                   text(QStringLiteral("bold"), attrs("bold", true)), text(QStringLiteral("Y")),
                   lineEnd(attrs("list", "ordered"))}));
}

// Copying the whole note, table included, and pasting it must give back the same table ops, not
// flattened text.
void TestNoteEditorClipboard::tablesComeBackWhole()
{
    MimeEditor editor;
    const QJsonObject grid = table(
        {{QStringLiteral("h1"), QStringLiteral("h2")}, {QStringLiteral("a"), QString()}}, true);
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("before")), lineEnd(), grid, lineEnd(),
                          text(QStringLiteral("after")), lineEnd()}),
                    false);
    editor.selectAll();
    editor.copy();
    // characterCount() - 1 is the last position a cursor can take, the end of "after". Return
    // opens an empty line so the paste starts on a line of its own.
    placeCaret(editor, editor.document()->characterCount() - 1);
    QTest::keyClick(&editor, Qt::Key_Return);
    editor.paste();
    // The expected body is the original twice with no blank line between or after. The pasted
    // body's last line end takes the place of the empty line that Return opened.
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("before")), lineEnd(), grid, lineEnd(),
                   text(QStringLiteral("after")), lineEnd(), text(QStringLiteral("before")),
                   lineEnd(), grid, lineEnd(), text(QStringLiteral("after")), lineEnd()}));
}

// If the delta data is not valid JSON, insertFromMimeData falls back to the plain text in the same
// mime data.
void TestNoteEditorClipboard::unreadableEditorFormatFallsBack()
{
    MimeEditor editor;
    // plainBody with one empty string gives a note with a single empty line.
    editor.loadNote(QStringLiteral("n"), plainBody({QString()}), false);
    QMimeData data;
    data.setData(NoteEditor::DeltaMimeType, "{not json");
    data.setText(QStringLiteral("plain fallback"));
    editor.insertFromMimeData(&data);
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("plain fallback")}));
}

void TestNoteEditorClipboard::attachmentsOfAnotherNoteAreCopied_data()
{
    // These are the three ways a reference to another note's attachment can reach this editor.
    QTest::addColumn<QString>("route");
    QTest::newRow("pasted in the editor's format") << QStringLiteral("paste");
    QTest::newRow("pasted as HTML") << QStringLiteral("html");
    QTest::newRow("dropped from another editor") << QStringLiteral("drop");
}

void TestNoteEditorClipboard::attachmentsOfAnotherNoteAreCopied()
{
    // Purging a note deletes its attachments' files: the note that receives a
    // copied attachment gets a record and file of its own.
    QFETCH(QString, route);
    // The attachment a1 is stored for a note other than note-2. The purge of note-1 at the end
    // removes it.
    Storage storage;
    storage.addNote(QStringLiteral("note-2"));
    const QByteArray bytes = png(8, 8);
    QVERIFY(storage.addAttachment(QStringLiteral("a1"), QStringLiteral("pic.png"),
                                  QStringLiteral("image/png"), bytes));
    MimeEditor editor;
    editor.setAttachmentRepository(storage.repository.get());
    // The window is shown and exposed so that the drop route can find a point at the caret and the
    // viewport gets real events.
    editor.resize(500, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.loadNote(QStringLiteral("note-2"), plainBody({QStringLiteral("target")}), false);
    // Position 6 is the end of "target".
    placeCaret(editor, 6);

    QMimeData data;
    // Both routes refer to a1 twice: in HTML through two image sources, and in the delta through
    // an attachment op and an image embed with the address. Both references must end up pointing
    // at one copy.
    if (route == QLatin1String("html")) {
        data.setHtml(QStringLiteral("<p>x<img src=\"zentrio-notes://attachment/a1\">"
                                    "<img src=\"zentrio-notes://attachment/a1\"></p>"));
    } else {
        data.setData(
            NoteEditor::DeltaMimeType,
            body({text(QStringLiteral("x")), attachment(QStringLiteral("a1")),
                  embed(QStringLiteral("image"), QStringLiteral("zentrio-notes://attachment/a1"))})
                .toUtf8());
    }
    // As in a real drag, the enter event goes to the viewport before the drop, both at the caret's
    // point.
    if (route == QLatin1String("drop")) {
        const QPoint point = caretPoint(editor, 6);
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor.viewport(), &enter);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor.viewport(), &drop);
    } else {
        editor.insertFromMimeData(&data);
    }

    const QList<Attachment> own = storage.repository->getByNoteId(QStringLiteral("note-2"));
    // There is one record for note-2 even though a1 appeared twice, so the two references share
    // the copy.
    QCOMPARE(own.size(), 1);
    const Attachment copy = own.first();
    // The copy gets an id of its own, and its filename, type and size are taken from a1.
    QVERIFY(copy.id != QLatin1String("a1"));
    QCOMPARE(copy.filename, QStringLiteral("pic.png"));
    QCOMPARE(copy.mimeType, QStringLiteral("image/png"));
    QCOMPARE(copy.sizeBytes, qint64(bytes.size()));
    // The record is new, so its sync status is Pending.
    QCOMPARE(copy.syncStatus, SyncStatus::Pending);
    const QString saved = editor.saveToDelta();
    // The whole address, to its closing quote: the copy's random id may begin with "a1".
    QVERIFY(!saved.contains(QStringLiteral("attachment/a1\"")));
    // Both references in the saved body now name the copy.
    QCOMPARE(saved.count(QStringLiteral("zentrio-notes://attachment/") + copy.id), 2);

    // Purging the first note's attachments leaves the copy whole.
    QVERIFY(storage.repository->deleteByNoteId(QStringLiteral("note-1")));
    // loadFile still returns the original bytes after note-1's attachments are purged, so the copy
    // has a file of its own.
    QCOMPARE(storage.repository->loadFile(copy.id), bytes);
}

// Pasting an attachment of the note being edited makes no new record. The pasted reference names
// a1 itself.
void TestNoteEditorClipboard::attachmentsOfTheSameNoteAreShared()
{
    Storage storage;
    QVERIFY(storage.addAttachment(QStringLiteral("a1"), QStringLiteral("f.txt"),
                                  QStringLiteral("text/plain"), "data"));
    MimeEditor editor;
    editor.setAttachmentRepository(storage.repository.get());
    editor.loadNote(QStringLiteral("note-1"),
                    body({attachment(QStringLiteral("a1")), lineEnd(), lineEnd()}), false);
    QMimeData data;
    data.setData(NoteEditor::DeltaMimeType, body({attachment(QStringLiteral("a1"))}).toUtf8());
    // Block 1 is the empty second line. The pasted attachment fills it, so the body keeps two
    // lines.
    placeCaretInBlock(editor, 1);
    editor.insertFromMimeData(&data);
    QCOMPARE(storage.repository->getAll().size(), 1);
    QCOMPARE(editor.saveToDelta(), body({attachment(QStringLiteral("a1")), lineEnd(),
                                         attachment(QStringLiteral("a1")), lineEnd()}));
}

QTEST_MAIN(TestNoteEditorClipboard)

#include "tst_noteeditor_clipboard.moc"
