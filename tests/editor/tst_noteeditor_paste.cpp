// SPDX-License-Identifier: MIT
// Paste and drop: the order of the formats with plain-text sniffing, inserting
// body operations, and text, files and addresses dropped on the editor.
#include "editor/noteeditor.h"
#include "tests/editor/editortesting.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextTable>
#include <QUrl>

using namespace EditorTesting;

namespace {

// Builds mime data holding one format; as a unique_ptr used inside one call expression, it is
// freed when that expression ends.
std::unique_ptr<QMimeData> mime(const QString &format, const QByteArray &bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(format, bytes);
    return data;
}

/// How every run of the note looks: its text, font size and weight, line by line.
QStringList looksOf(const QTextDocument *document)
{
    // Lists each fragment as its text, pixel size and weight, with "|" after each line. Comparing
    // two such lists shows whether two documents look the same run by run, which the saved delta
    // alone does not show; a font sized in points reports a pixel size of -1.
    QStringList runs;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            runs << QStringLiteral("%1 %2px %3")
                        .arg(it.fragment().text())
                        .arg(format.font().pixelSize())
                        .arg(format.fontWeight());
        }
        // The marker keeps line boundaries in the comparison, so the same runs split across lines
        // differently do not match.
        runs << QStringLiteral("|");
    }
    return runs;
}

} // namespace

// Each private slot is one test case; the slots ending in _data give rows to the slot with the
// same name.
class TestNoteEditorPaste : public QObject
{
    Q_OBJECT

private slots:
    void whatCanBeInserted();
    void pasteOrder_data();
    void pasteOrder();
    void emptyConversionInsertsNothing();
    void pastedImageIsRefusedAndSaid_data();
    void pastedImageIsRefusedAndSaid();
    void trailingEmptyLinesAreNotPasted();
    void pastedHeadingIntoAnEmptyLine();
    void pasteIsOneUndoStep();
    void pastedLinesJoinLikeAFragment_data();
    void pastedLinesJoinLikeAFragment();
    void pasteInsideACellIsPlainText();
    void droppedTextUsesTheEditorFormat();
    void droppedFilesBecomeAttachmentsInOrder();
    void droppedWebAddressGoesToTheDefault();
    void readOnlyEditorTakesNoPasteOrDrop();
};

// A null pointer is refused; Markdown, the editor's own delta type and plain text are accepted,
// and an image format with no text form is refused.
void TestNoteEditorPaste::whatCanBeInserted()
{
    MimeEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QString()}), false);
    QVERIFY(!editor.canInsertFromMimeData(nullptr));
    QVERIFY(editor.canInsertFromMimeData(mime(QStringLiteral("text/markdown"), "# x").get()));
    QVERIFY(editor.canInsertFromMimeData(mime(NoteEditor::DeltaMimeType, "[]").get()));
    QVERIFY(editor.canInsertFromMimeData(mime(QStringLiteral("text/plain"), "x").get()));
    QVERIFY(!editor.canInsertFromMimeData(mime(QStringLiteral("image/png"), "x").get()));
}

// Each row gives a format, the content and the delta expected after pasting into an empty note.
// Plain text counts as HTML only when, after leading blanks, it opens with a tag, in any letter
// case; a tag mid-sentence stays literal. "- " lines become bullets, "1)" stays plain, a "---"
// line between blank lines becomes a divider, and inline link syntax becomes a link.
void TestNoteEditorPaste::pasteOrder_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const QString bullet = body({text(QStringLiteral("item")), lineEnd(attrs("list", "bullet"))});
    QTest::newRow("markdown format")
        << QStringLiteral("text/markdown") << QStringLiteral("- item") << bullet;
    QTest::newRow("html format") << QStringLiteral("text/html")
                                 << QStringLiteral("<ul><li>item</li></ul>") << bullet;
    QTest::newRow("text that is HTML in capitals, after blanks")
        << QStringLiteral("text/plain") << QStringLiteral("  <DIV><B>bold</B></DIV>")
        << body({text(QStringLiteral("bold"), attrs("bold", true)), lineEnd()});
    QTest::newRow("text mentioning a tag mid-sentence")
        << QStringLiteral("text/plain") << QStringLiteral("use <br> to break")
        << plainBody({QStringLiteral("use <br> to break")});
    QTest::newRow("text with a bullet line")
        << QStringLiteral("text/plain") << QStringLiteral("- item") << bullet;
    QTest::newRow("text with a number and parenthesis")
        << QStringLiteral("text/plain") << QStringLiteral("1) first")
        << plainBody({QStringLiteral("1) first")});
    QTest::newRow("text with a rule line: a divider")
        << QStringLiteral("text/plain") << QStringLiteral("para\n\n---\n\nnext")
        << body({text(QStringLiteral("para")), lineEnd(), divider(), lineEnd(),
                 text(QStringLiteral("next")), lineEnd()});
    QTest::newRow("text with an inline link")
        << QStringLiteral("text/plain") << QStringLiteral("see [site](https://a.org) now")
        << body({text(QStringLiteral("see ")),
                 text(QStringLiteral("site"), attrs("link", "https://a.org")),
                 text(QStringLiteral(" now")), lineEnd()});
}

// Plain text and HTML are set through their own setters; every other format is set as raw UTF-8
// bytes.
void TestNoteEditorPaste::pasteOrder()
{
    QFETCH(QString, format);
    QFETCH(QString, content);
    QFETCH(QString, expected);
    MimeEditor editor;
    // The note starts as one empty line, so the saved delta holds only what was pasted.
    editor.loadNote(QStringLiteral("n"), plainBody({QString()}), false);
    QMimeData data;
    if (format == QLatin1String("text/plain"))
        data.setText(content);
    else if (format == QLatin1String("text/html"))
        data.setHtml(content);
    else
        data.setData(format, content.toUtf8());
    editor.insertFromMimeData(&data);
    QCOMPARE(editor.saveToDelta(), expected);
}

void TestNoteEditorPaste::pastedImageIsRefusedAndSaid_data()
{
    QTest::addColumn<bool>("withText");
    QTest::addColumn<QString>("expected");
    // The image alone must insert nothing and report the refusal; with a text form, the text is
    // pasted and no refusal is reported.
    QTest::newRow("image alone") << false << QStringLiteral("keep me");
    QTest::newRow("image with a text form") << true << QStringLiteral("keep mecaption");
}

void TestNoteEditorPaste::pastedImageIsRefusedAndSaid()
{
    QFETCH(bool, withText);
    QFETCH(QString, expected);
    MimeEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("keep me")}), false);
    // The caret goes to the end, so pasted text follows "keep me", giving "keep mecaption".
    editor.moveCursor(QTextCursor::End);
    QSignalSpy refused(&editor, &NoteEditor::imagePasteRefused);

    // Through the clipboard, as Ctrl+V takes it.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Allocated with new because the clipboard takes ownership of the data it is given.
    auto *data = new QMimeData;
    data->setImageData(picture);
    if (withText)
        data->setText(QStringLiteral("caption"));
    QGuiApplication::clipboard()->setMimeData(data);
    // Going through the clipboard exercises the same path as Ctrl+V rather than calling the insert
    // method directly.
    editor.paste();

    QCOMPARE(editor.toPlainText(), expected);
    QCOMPARE(refused.size(), withText ? 0 : 1);
}

// HTML of only blanks converts to nothing, and an empty fragment is nothing too; neither replaces
// the selected note, and the selection stays.
void TestNoteEditorPaste::emptyConversionInsertsNothing()
{
    MimeEditor editor;
    const QString note = plainBody({QStringLiteral("keep me")});
    editor.loadNote(QStringLiteral("n"), note, false);
    editor.selectAll();
    QMimeData data;
    data.setHtml(QStringLiteral("<p>   </p>"));
    editor.insertFromMimeData(&data);
    editor.insertDeltaFragment(QJsonArray());
    QCOMPARE(editor.saveToDelta(), note);
    QVERIFY(editor.textCursor().hasSelection());

    // Both HTML and Markdown: Markdown wins.
    QMimeData both;
    both.setHtml(QStringLiteral("<p>from html</p>"));
    both.setData(QStringLiteral("text/markdown"), "from *markdown*");
    editor.insertFromMimeData(&both);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("from ")),
                   text(QStringLiteral("markdown"), attrs("italic", true)), lineEnd()}));
}

// Pasting "a\nb\n\n\n" at 1 in "XY" drops the trailing empty lines: "a" joins "X" and "b" takes
// "Y", giving "Xa" and "bY". The caret ends after "b", one past the start of the last line.
void TestNoteEditorPaste::trailingEmptyLinesAreNotPasted()
{
    MimeEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("XY")}), false);
    placeCaret(editor, 1);
    editor.insertDeltaFragment(QJsonArray{text(QStringLiteral("a\nb\n\n\n"))});
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("Xa"), QStringLiteral("bY")}));
    QCOMPARE(editor.textCursor().position(), editor.document()->lastBlock().position() + 1);
}

void TestNoteEditorPaste::pastedHeadingIntoAnEmptyLine()
{
    MimeEditor editor;
    // The note starts with an empty line where the caret sits, so the pasted heading becomes that
    // whole line with its header attribute.
    editor.loadNote(QStringLiteral("n"), plainBody({QString(), QStringLiteral("Foo")}), false);
    QMimeData heading;
    heading.setHtml(QStringLiteral("<h1>Title</h1>"));
    editor.insertFromMimeData(&heading);
    // (The HTML reader gives heading text a bold weight, which is kept.)
    const QJsonObject bold = attrs("bold", true);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("Title"), bold), lineEnd(attrs("header", 1)),
                   text(QStringLiteral("Foo")), lineEnd()}));
    // Into a line with text it joins that line's text.
    placeCaret(editor, editor.document()->characterCount() - 1);
    editor.insertFromMimeData(&heading);
    // Pasted into a line with text, only the bold text arrives; the "Foo" line gets no header.
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("Title"), bold), lineEnd(attrs("header", 1)),
                   text(QStringLiteral("Foo")), text(QStringLiteral("Title"), bold), lineEnd()}));
}

// Each row is a note, a caret position, Markdown to paste and the expected delta. For example, "#
// Title" at 2 in "abcd" gives the plain line "abTitlecd", because its only line joins the text
// before the caret, and that line keeps its own attributes.
void TestNoteEditorPaste::pastedLinesJoinLikeAFragment_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");
    const QJsonObject title = text(QStringLiteral("Title"));
    const QString abcd = plainBody({QStringLiteral("abcd")});
    QTest::newRow("a heading line into the middle of a paragraph")
        << abcd << 2 << QStringLiteral("# Title")
        << body({text(QStringLiteral("abTitlecd")), lineEnd()});
    QTest::newRow("a heading and a paragraph into the middle of a paragraph")
        << abcd << 2 << QStringLiteral("# Title\n\nbody")
        << body({text(QStringLiteral("abTitle")), lineEnd(), text(QStringLiteral("bodycd")),
                 lineEnd()});
    // "one" joins "He" and keeps header 2 from the heading; "two" takes "ad" and keeps its bullet,
    // so "ad" leaves the heading.
    QTest::newRow("two items into the middle of a heading")
        << body({text(QStringLiteral("Head")), lineEnd(attrs("header", 2))}) << 2
        << QStringLiteral("- one\n- two")
        << body({text(QStringLiteral("Heone")), lineEnd(attrs("header", 2)),
                 text(QStringLiteral("twoad")), lineEnd(attrs("list", "bullet"))});
    QTest::newRow("a heading and a paragraph into an empty line")
        << plainBody({QString()}) << 0 << QStringLiteral("# Title\n\nbody")
        << body({title, lineEnd(attrs("header", 1)), text(QStringLiteral("body")), lineEnd()});
    QTest::newRow("a heading and a paragraph at the start of a line")
        << abcd << 0 << QStringLiteral("# Title\n\nbody")
        << body({title, lineEnd(attrs("header", 1)), text(QStringLiteral("bodyabcd")), lineEnd()});
    QTest::newRow("a word at the start of a heading")
        << body({text(QStringLiteral("Head")), lineEnd(attrs("header", 2))}) << 0
        << QStringLiteral("**New** ")
        << body({text(QStringLiteral("New"), attrs("bold", true)), text(QStringLiteral("Head")),
                 lineEnd(attrs("header", 2))});
}

void TestNoteEditorPaste::pastedLinesJoinLikeAFragment()
{
    // The first pasted line joins the text before the caret, whose line keeps
    // its attributes; the last one takes the text after the caret and keeps
    // its own. Text joining a line of another kind looks like that line's.
    QFETCH(QString, note);
    QFETCH(int, caret);
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    MimeEditor editor;
    editor.loadNote(QStringLiteral("n"), note, false);
    placeCaret(editor, caret);
    QMimeData data;
    data.setData(QStringLiteral("text/markdown"), markdown.toUtf8());
    editor.insertFromMimeData(&data);
    QCOMPARE(editor.saveToDelta(), expected);
    // Loading the expected delta into a fresh editor and comparing looks checks that the pasted
    // runs carry no size or weight from the old line that the saved delta does not record.
    NoteEditor reopened;
    reopened.loadNote(QStringLiteral("n"), expected, false);
    QCOMPARE(looksOf(editor.document()), looksOf(reopened.document()));
}

// The pasted HTML brings a heading, a numbered list and a table. One undo must give back the note,
// and with nothing left to undo, the load and the paste did not leave extra steps.
void TestNoteEditorPaste::pasteIsOneUndoStep()
{
    MimeEditor editor;
    const QString note = body({text(QStringLiteral("one")), lineEnd(attrs("list", "bullet")),
                               text(QStringLiteral("two")), lineEnd()});
    editor.loadNote(QStringLiteral("n"), note, false);
    placeCaret(editor, 1, 6);
    QMimeData data;
    data.setHtml(QStringLiteral("<h2>A</h2><ol><li>B</li></ol><table><tr><td>c</td></tr></table>"));
    editor.insertFromMimeData(&data);
    QVERIFY(editor.saveToDelta() != note);
    editor.undo();
    QCOMPARE(editor.saveToDelta(), note);
    QVERIFY(!editor.document()->isUndoAvailable());
}

// The heading line is copied, then pasted at the end of the only cell.
void TestNoteEditorPaste::pasteInsideACellIsPlainText()
{
    MimeEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({table({{QStringLiteral("cell")}}, false), lineEnd(),
                          text(QStringLiteral("Head")), lineEnd(attrs("header", 1))}),
                    false);
    selectLines(editor, editor.document()->blockCount() - 1, editor.document()->blockCount() - 1);
    editor.copy();
    QTextTable *grid = QTextCursor(editor.document()->findBlockByNumber(1)).currentTable();
    QVERIFY(grid);
    editor.setTextCursor(grid->cellAt(0, 0).lastCursorPosition());
    editor.paste();
    // Inside a cell only the text "Head" arrives: the table keeps one row, and no heading or new
    // line is made in the cell.
    QCOMPARE(grid->rows(), 1);
    QCOMPARE(editor.saveToDelta(),
             body({table({{QStringLiteral("cellHead")}}, false), lineEnd(),
                   text(QStringLiteral("Head")), lineEnd(attrs("header", 1))}));
}

// The drag carries the editor's delta with a checked-list line and the same text as HTML. The
// result has the checked item as its own line before "end", so the delta was used, not the HTML.
void TestNoteEditorPaste::droppedTextUsesTheEditorFormat()
{
    MimeEditor editor;
    editor.resize(500, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.loadNote(QStringLiteral("n"),
                    plainBody({QStringLiteral("target"), QStringLiteral("end")}), false);
    QMimeData data;
    data.setData(NoteEditor::DeltaMimeType,
                 body({text(QStringLiteral("task")), lineEnd(attrs("list", "checked"))}).toUtf8());
    data.setHtml(QStringLiteral("<p>task</p>"));
    const QPoint point = caretPoint(editor, editor.document()->lastBlock().position());
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &enter);
    // The drop is only handled after the enter event was accepted, so that acceptance is checked
    // first.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &drop);
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("target")), lineEnd(), text(QStringLiteral("task")),
                   lineEnd(attrs("list", "checked")), text(QStringLiteral("end")), lineEnd()}));
}

// Three files dropped at position 1 become three attachments of note-1 in drag order; the first is
// known as an image.
void TestNoteEditorPaste::droppedFilesBecomeAttachmentsInOrder()
{
    Storage storage;
    QTemporaryDir files;
    const QList<QUrl> urls = {
        QUrl::fromLocalFile(writeFile(files, QStringLiteral("one.png"), png(10, 10))),
        QUrl::fromLocalFile(writeFile(files, QStringLiteral("two.png"), png(12, 8))),
        QUrl::fromLocalFile(writeFile(files, QStringLiteral("three.txt"), "text")),
    };
    MimeEditor editor;
    editor.setAttachmentRepository(storage.repository.get());
    editor.resize(500, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.loadNote(QStringLiteral("note-1"), plainBody({QStringLiteral("ab")}), false);

    QMimeData data;
    data.setUrls(urls);
    const QPoint point = caretPoint(editor, 1);
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &drop);
    QVERIFY(drop.isAccepted());

    const QList<Attachment> records = storage.repository->getByNoteId(QStringLiteral("note-1"));
    QCOMPARE(records.size(), 3);
    QStringList names;
    for (const Attachment &record : records)
        names << record.filename;
    QCOMPARE(names, QStringList({QStringLiteral("one.png"), QStringLiteral("two.png"),
                                 QStringLiteral("three.txt")}));
    QVERIFY(records.at(0).isImage());
    // Each attachment gets its own line between "a" and "b", in the same order as the stored
    // records.
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("a")), attachment(records.at(0).id), lineEnd(),
                   attachment(records.at(1).id), lineEnd(), attachment(records.at(2).id), lineEnd(),
                   text(QStringLiteral("b")), lineEnd()}));
}

// A web address is not a local file, so no attachment is stored; the move is still accepted, and
// the default drop inserts the address as text.
void TestNoteEditorPaste::droppedWebAddressGoesToTheDefault()
{
    Storage storage;
    MimeEditor editor;
    editor.setAttachmentRepository(storage.repository.get());
    editor.resize(500, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.loadNote(QStringLiteral("note-1"), plainBody({QString()}), false);

    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.com/page"))});
    const QPoint point = caretPoint(editor, 0);
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &drop);
    QVERIFY(storage.repository->getAll().isEmpty());
    // The default drop inserts the address as text.
    QCOMPARE(editor.toPlainText(), QStringLiteral("https://example.com/page"));
}

// A read-only editor refuses the data, and direct calls to insertFromMimeData and
// insertDeltaFragment change nothing either.
void TestNoteEditorPaste::readOnlyEditorTakesNoPasteOrDrop()
{
    Storage storage;
    QTemporaryDir files;
    MimeEditor editor;
    editor.setAttachmentRepository(storage.repository.get());
    editor.resize(500, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QString note = plainBody({QStringLiteral("history preview")});
    editor.loadNote(QStringLiteral("note-1"), note, false);
    editor.setReadOnly(true);

    QMimeData pasted;
    pasted.setText(QStringLiteral("pasted"));
    pasted.setData(NoteEditor::DeltaMimeType, plainBody({QStringLiteral("pasted")}).toUtf8());
    QVERIFY(!editor.canInsertFromMimeData(&pasted));
    editor.insertFromMimeData(&pasted);
    editor.insertDeltaFragment(QJsonArray{text(QStringLiteral("x\n"))});

    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(writeFile(files, QStringLiteral("f.txt"), "data"))});
    const QPoint point = pointOf(editor, 2);
    // The casts give both elements one pointer type, so the braced list deduces a single element
    // type.
    for (const QMimeData *data :
         {static_cast<const QMimeData *>(&pasted), static_cast<const QMimeData *>(&dropped)}) {
        QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor.viewport(), &enter);
        // Text and files are refused at drag enter; a drop sent anyway must still leave the note
        // and storage unchanged.
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor.viewport(), &drop);
    }
    QCOMPARE(editor.saveToDelta(), note);
    QVERIFY(storage.repository->getAll().isEmpty());
}

// Creates the application object and runs every test slot; the moc include is needed for the
// Q_OBJECT class in this file.
QTEST_MAIN(TestNoteEditorPaste)
#include "tst_noteeditor_paste.moc"
