// SPDX-License-Identifier: MIT
// Printing a note: the print copy of the editor's document (object drawing, margin, fonts
// in points), printing it to PDF files through the print step, failures reported as
// such, and the preview.

#include "widgets/printing/noteprinter.h"

#include "document/deltaobjecttype.h"
#include "editor/noteeditor.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/uuidgenerator.h"
#include "tests/support/storefileways.h"
#include "tests/support/temporarydatadir.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A delta insert op for text; the attributes key is left out entirely when there are none.
QJsonObject textOp(const QString &text, const QJsonObject &attributes = {})
{
    QJsonObject op{{QStringLiteral("insert"), text}};
    if (!attributes.isEmpty())
        op.insert(QStringLiteral("attributes"), attributes);
    return op;
}

// An embedded attachment op whose value refers to the attachment by its id.
QJsonObject attachmentOp(const QString &id)
{
    return QJsonObject{{QStringLiteral("insert"),
                        QJsonObject{{QStringLiteral("zentrio-notes-attachment"),
                                     QStringLiteral("zentrio-notes://attachment/") + id}}}};
}

// Serialises ops compactly into the body string that loadNote takes.
QString bodyOf(const QJsonArray &ops)
{
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

// A solid-colour PNG of the given size, encoded in memory, used as an attachment's file content.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, so checks such as startsWith("%PDF") fail
    // instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Page objects of a PDF file written by Qt ("/Type /Page" but not "/Type /Pages").
int pdfPageCount(const QByteArray &pdf)
{
    // The negative lookahead skips "/Pages", the page tree node, so each match is one page; the
    // pattern is static so it is built only once.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return int(QString::fromLatin1(pdf).count(page));
}

bool pdfHasImage(const QByteArray &pdf)
{
    // A PDF image XObject is marked "/Subtype /Image", so the picture of an attachment on a page
    // shows up as this text in the raw bytes.
    return pdf.contains("/Subtype /Image");
}

/// Runs `check` on the next modal dialog that opens, then closes it.
void onNextModal(std::function<void(QWidget *)> check)
{
    // The timer has no parent and is on the heap because it must outlive this call; it deletes
    // itself once a modal widget turns up.
    auto *timer = new QTimer;
    timer->setInterval(20);
    // The dialog is opened by a call that blocks in its own event loop, so the timer polls every
    // 20 ms from inside that loop.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // The timer is stopped before check runs, so a check that runs its own event loop cannot
        // fire it a second time.
        timer->stop();
        timer->deleteLater();
        check(modal);
        // Rejecting closes the dialog, which lets the blocking call under test return; a modal
        // widget that is not a QDialog is left open.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    timer->start();
}

} // namespace

class TestNotePrinter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void convertsPixelFontsToPoints_data();
    void convertsPixelFontsToPoints();
    void printCopyKeepsTheEditorsDrawing();
    void printCopyOfNoEditor();
    void printsAttachmentsAndImages();
    void printsEveryPageInTheChosenRange_data();
    void printsEveryPageInTheChosenRange();
    void cancelledDialogPrintsNothing();
    void failedPrintIsReportedAsFailed();
    void printToAStoreFileIsRefused_data();
    void printToAStoreFileIsRefused();
    void previewPaintsAFreshCopy();

private:
    /// An image attachment of the open note, stored with its file.
    QString storeImage(int width, int height);
    /// A printer set up by the stand-in print dialog: PDF into `path`.
    NotePrinter::PrintDialog pdfDialog(const QString &path, int fromPage = 0, int toPage = 0);

    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<NoteRepository> m_notes;
    std::unique_ptr<AttachmentRepository> m_attachments;
    std::unique_ptr<QWidget> m_window;
    // Child widgets of m_window, so plain pointers are enough; they are deleted when m_window is
    // reset.
    NoteEditor *m_editor = nullptr;
    NotePrinter *m_printer = nullptr;
    // Id of the stored note that the editor loads and that attachments belong to.
    QString m_noteId;
};

void TestNotePrinter::init()
{
    // The temporary data directory is set up before the database is opened at
    // Platform::databasePath().
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    QVERIFY(m_dataDir->isValid());
    m_database = std::make_unique<Database>();
    QVERIFY(m_database->open(Platform::databasePath()));
    // The schema must be migrated before any insert below.
    QVERIFY(m_database->runMigrations());
    m_attachments = std::make_unique<AttachmentRepository>(m_database.get());

    m_window = std::make_unique<QWidget>();
    m_editor = new NoteEditor(m_window.get());
    m_editor->setAttachmentRepository(m_attachments.get());
    m_editor->resize(600, 400);
    // Editor and printer share m_window as parent, which is also the parent the print dialog is
    // expected to receive.
    m_printer = new NotePrinter(m_window.get());
    // Attachments belong to a stored note.
    m_notes = std::make_unique<NoteRepository>(m_database.get());
    Note note;
    note.id = UuidGenerator::create();
    // The smallest body, a single newline insert; all three timestamps get the same current UTC
    // time.
    note.body = QStringLiteral("[{\"insert\":\"\\n\"}]");
    note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
    QVERIFY(m_notes->insert(note));
    m_noteId = note.id;
}

void TestNotePrinter::cleanup()
{
    // The widgets go first because the editor holds a pointer to the attachment repository, then
    // the repositories, the database, and the temporary directory last.
    m_window.reset();
    m_attachments.reset();
    m_notes.reset();
    m_database.reset();
    m_dataDir.reset();
}

QString TestNotePrinter::storeImage(int width, int height)
{
    Attachment attachment;
    attachment.id = UuidGenerator::create();
    attachment.noteId = m_noteId;
    attachment.filename = QStringLiteral("picture.png");
    attachment.mimeType = QStringLiteral("image/png");
    const QByteArray bytes = pngBytes(width, height);
    attachment.sizeBytes = bytes.size();
    attachment.createdAt = QDateTime::currentDateTimeUtc();
    // Both the row and its file must be stored; if either fails the id is empty, which callers
    // check.
    if (!m_attachments->insert(attachment) || !m_attachments->saveFile(attachment.id, bytes))
        return QString();
    return attachment.id;
}

NotePrinter::PrintDialog TestNotePrinter::pdfDialog(const QString &path, int fromPage, int toPage)
{
    // Stands in for the user's print dialog: it sets PDF output into path, applies a page range
    // only when fromPage is positive, ignores the parent widget, and accepts by returning true.
    return [path, fromPage, toPage](QPrinter *printer, QWidget *) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        if (fromPage > 0)
            printer->setFromTo(fromPage, toPage);
        return true;
    };
}

void TestNotePrinter::convertsPixelFontsToPoints_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<qreal>("expectedPointSize");
    // Every row follows points = pixels × 0.75, so 16 gives 12, 24 gives 18 and 13 gives 9.75.
    QTest::newRow("body text: 16 px prints at 12 pt") << 16 << -1.0 << 12.0;
    QTest::newRow("heading: 24 px prints at 18 pt") << 24 << -1.0 << 18.0;
    QTest::newRow("odd size: 13 px prints at 9.75 pt") << 13 << -1.0 << 9.75;
    // A pixelSize of -1 picks the point-size branch below, and a size already in points must stay
    // as it is.
    QTest::newRow("already in points: kept") << -1 << 11.0 << 11.0;
}

void TestNotePrinter::convertsPixelFontsToPoints()
{
    QFETCH(int, pixelSize);
    QFETCH(qreal, pointSize);
    QFETCH(qreal, expectedPointSize);

    QTextDocument document;
    QFont defaultFont;
    // The document's default font is 16 px, which must also come out as 12 pt.
    defaultFont.setPixelSize(16);
    document.setDefaultFont(defaultFont);

    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("plain "));
    QTextCharFormat format;
    QFont font;
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    else
        font.setPointSizeF(pointSize);
    font.setBold(true);
    format.setFont(font);
    // The sized run uses the test's format, and the second block reuses it, so both a run inside a
    // block and a later block are checked.
    cursor.insertText(QStringLiteral("sized"), format);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("second block"), format);

    NotePrinter::convertFontSizesToPoints(&document);

    QCOMPARE(document.defaultFont().pixelSize(), -1);
    QCOMPARE(document.defaultFont().pointSizeF(), 12.0);
    // Position 8 lies inside "sized", which starts at 6, and the last block's position + 3 lies
    // inside "second block".
    for (const int position : {8, document.lastBlock().position() + 3}) {
        QTextCursor probe(&document);
        probe.setPosition(position);
        const QFont printed = probe.charFormat().font();
        QCOMPARE(printed.pixelSize(), -1);
        QCOMPARE(printed.pointSizeF(), expectedPointSize);
        // The rest of the format survives the replacement.
        QVERIFY(printed.bold());
    }
    // The conversion changes formats only and never the text.
    QCOMPARE(document.toPlainText(), QStringLiteral("plain sized\nsecond block"));
}

void TestNotePrinter::printCopyKeepsTheEditorsDrawing()
{
    const QString imageId = storeImage(40, 30);
    QVERIFY(!imageId.isEmpty());
    m_editor->loadNote(m_noteId,
                       bodyOf({textOp(QStringLiteral("Holiday\n")), attachmentOp(imageId),
                               textOp(QStringLiteral("\n"))}),
                       false);
    // Saved before the copy is made, to show below that preparing the copy leaves the editor
    // untouched.
    const QString bodyBefore = m_editor->saveToDelta();

    QObject owner;
    // The copy is parented to owner and also held by unique_ptr; it is destroyed before owner, and
    // a QObject leaves its parent's children when deleted, so it is deleted only once.
    std::unique_ptr<QTextDocument> copy(NotePrinter::preparePrintDocument(m_editor, &owner));
    QVERIFY(copy);
    QCOMPARE(copy->parent(), &owner);
    QVERIFY(copy.get() != m_editor->document());
    QCOMPARE(copy->toPlainText(), m_editor->document()->toPlainText());
    // The copy gets NotePrinter::PageMargin as its document margin.
    QCOMPARE(copy->documentMargin(), qreal(NotePrinter::PageMargin));

    // Every object the editor draws itself is drawn in the copy too; attachments by the
    // editor's own renderer, which has their pictures at hand.
    for (const int type :
         {int(DeltaObjectType::AttachmentObject), int(DeltaObjectType::DividerObject),
          int(DeltaObjectType::TableObject), int(DeltaObjectType::UnknownEmbedObject)}) {
        QVERIFY(m_editor->document()->documentLayout()->handlerForObject(type));
        QVERIFY(copy->documentLayout()->handlerForObject(type));
    }
    // The attachment handler must be the very object the editor uses, not a new one.
    QCOMPARE(copy->documentLayout()->handlerForObject(DeltaObjectType::AttachmentObject),
             m_editor->document()->documentLayout()->handlerForObject(
                 DeltaObjectType::AttachmentObject));

    // The editor's document is left as it was: same body, fonts still in pixels.
    QCOMPARE(m_editor->saveToDelta(), bodyBefore);
    QVERIFY(!m_editor->isModified());
    // Either the first block or the document default is still in pixels, so the point conversion
    // was applied only to the copy.
    QVERIFY(m_editor->document()->firstBlock().charFormat().font().pixelSize() > 0 ||
            m_editor->document()->defaultFont().pixelSize() > 0);
}

void TestNotePrinter::printCopyOfNoEditor()
{
    QObject owner;
    // A null editor gives a null document and must leave no object parented to owner.
    QVERIFY(!NotePrinter::preparePrintDocument(nullptr, &owner));
    QVERIFY(owner.children().isEmpty());
}

void TestNotePrinter::printsAttachmentsAndImages()
{
    const QString imageId = storeImage(120, 80);
    QVERIFY(!imageId.isEmpty());
    m_editor->loadNote(m_noteId,
                       bodyOf({textOp(QStringLiteral("Holiday\n")), attachmentOp(imageId),
                               textOp(QStringLiteral("\nThe view from the hut.\n"))}),
                       false);

    const QString path = m_dataDir->filePath(QStringLiteral("note.pdf"));
    m_printer->setPrintDialog(pdfDialog(path));
    QCOMPARE(m_printer->print(m_editor, QStringLiteral("Holiday")), NotePrinter::Outcome::Printed);
    const QByteArray pdf = readFile(path);
    QVERIFY(pdf.startsWith("%PDF"));
    // One line of text, a 120 × 80 picture and one more line fit on a single page.
    QCOMPARE(pdfPageCount(pdf), 1);
    QVERIFY2(pdfHasImage(pdf), "the attachment's picture is on the printed page");

    // The fault this guards against: a copy without the editor's handlers prints no picture.
    const QString plainPath = m_dataDir->filePath(QStringLiteral("plain.pdf"));
    // A plain clone of the editor's document, printed directly, is the control case: it lacks the
    // editor's object handlers, and its PDF must carry no image.
    std::unique_ptr<QTextDocument> plainClone(m_editor->document()->clone());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(plainPath);
    QVERIFY(NotePrinter::printDocument(plainClone.get(), &printer));
    QVERIFY(!pdfHasImage(readFile(plainPath)));
}

void TestNotePrinter::printsEveryPageInTheChosenRange_data()
{
    // Page numbers from 1; 0 for "to" means the last page.
    QTest::addColumn<int>("fromPage");
    QTest::addColumn<int>("toPage");
    QTest::newRow("all pages") << 0 << 0;
    QTest::newRow("pages 2 to 3") << 2 << 3;
    QTest::newRow("range past the end: up to the last page") << 3 << 99;
}

void TestNotePrinter::printsEveryPageInTheChosenRange()
{
    QFETCH(int, fromPage);
    QFETCH(int, toPage);

    // Enough lines for a few pages.
    QJsonArray ops;
    // 140 lines are enough for at least three A4 pages, which is checked after printing.
    for (int line = 1; line <= 140; ++line)
        ops.append(textOp(QStringLiteral("Line %1 of a long note\n").arg(line)));
    m_editor->loadNote(m_noteId, bodyOf(ops), false);

    QObject owner;
    QTextDocument *copy = NotePrinter::preparePrintDocument(m_editor, &owner);
    QVERIFY(copy);
    const QString path = m_dataDir->filePath(QStringLiteral("long.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The all-pages row sets no range, so the whole document is printed.
    if (fromPage > 0)
        printer.setFromTo(fromPage, toPage);
    QVERIFY(NotePrinter::printDocument(copy, &printer));

    const int pageCount = copy->pageCount();
    QVERIFY(pageCount >= 3);
    const int first = fromPage > 0 ? fromPage : 1;
    // The expected page count is the clamped range: from 3 to 99 with 4 pages gives last = 4, so 4
    // - 3 + 1 = 2 pages.
    const int last = toPage > 0 ? std::min(toPage, pageCount) : pageCount;
    QCOMPARE(pdfPageCount(readFile(path)), last - first + 1);
}

void TestNotePrinter::cancelledDialogPrintsNothing()
{
    m_editor->loadNote(m_noteId, bodyOf({textOp(QStringLiteral("Draft\n"))}), false);
    int resolution = 0;
    QString documentName;
    QWidget *dialogParent = nullptr;
    m_printer->setPrintDialog([&](QPrinter *printer, QWidget *parent) {
        resolution = printer->resolution();
        documentName = printer->docName();
        dialogParent = parent;
        return false;
    });
    // Cancelled means nothing was printed.
    QCOMPARE(m_printer->print(m_editor, QStringLiteral("Draft")), NotePrinter::Outcome::Cancelled);
    // The dialog was asked about a high-resolution printer named after the note.
    QVERIFY(resolution >= 300);
    QCOMPARE(documentName, QStringLiteral("Draft"));
    // The dialog's parent is the window that owns the editor.
    QCOMPARE(dialogParent, m_window.get());
}

void TestNotePrinter::failedPrintIsReportedAsFailed()
{
    // A title with markup characters, to check that the failure message shows it exactly as typed.
    const QString title = QStringLiteral("<b>Plans</b> & more");
    m_editor->loadNote(m_noteId, bodyOf({textOp(title + QLatin1String("\n"))}), false);
    // A file in a folder that does not exist cannot be written.
    const QString path = m_dataDir->filePath(QStringLiteral("missing/folder/note.pdf"));
    m_printer->setPrintDialog(pdfDialog(path));

    QString boxTitle;
    QString boxText;
    Qt::TextFormat boxFormat = Qt::AutoText;
    onNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        boxTitle = box->windowTitle();
        boxText = box->text();
        boxFormat = box->textFormat();
    });
    // Qt warns that the file cannot be opened.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*")));
    QCOMPARE(m_printer->print(m_editor, title), NotePrinter::Outcome::Failed);
    QCOMPARE(boxTitle, QStringLiteral("Print Failed"));
    QVERIFY(boxText.contains(QLatin1String("\"<b>Plans</b> & more\" could not be printed")));
    // The title is the user's own text and is never read as markup.
    QCOMPARE(boxFormat, Qt::PlainText);
    // Nothing was written at the unreachable path.
    QVERIFY(!QFile::exists(path));
}

void TestNotePrinter::printToAStoreFileIsRefused_data()
{
    QTest::addColumn<QString>("way");
    // One data row for each way NotesTest::storeFileWays lists, named after that way.
    for (const QString &way : NotesTest::storeFileWays())
        QTest::addRow("the %s", qPrintable(way)) << way;
}

// A print to a file never goes onto a file of the open store, however it is named.
void TestNotePrinter::printToAStoreFileIsRefused()
{
    QFETCH(QString, way);
    m_editor->loadNote(m_noteId, bodyOf({textOp(QStringLiteral("Plans\n"))}), false);
    const QString database = Platform::databasePath();
    // storeFilePath builds this row's print target from the database path and the data directory;
    // an empty path would leave nothing to test.
    const QString path = NotesTest::storeFilePath(way, database, m_dataDir->path());
    QVERIFY(!path.isEmpty());
    // A snapshot of the store's files, compared after the refused print to show that none of them
    // changed.
    const QString before = NotesTest::storeFilesState(database);
    m_printer->setPrintDialog(pdfDialog(path));

    QString boxTitle;
    QString boxText;
    onNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        boxTitle = box->windowTitle();
        boxText = box->text();
    });
    QCOMPARE(m_printer->print(m_editor, QStringLiteral("Plans")), NotePrinter::Outcome::Failed);
    QCOMPARE(boxTitle, QStringLiteral("Print Failed"));
    // The message names the path as it was given and tells the user why it was refused.
    QCOMPARE(boxText, path + QStringLiteral(" is a file of the notes store in use; saving over "
                                            "it would destroy the notes. Choose another file."));
    QCOMPARE(NotesTest::storeFilesState(database), before);
}

void TestNotePrinter::previewPaintsAFreshCopy()
{
    m_editor->loadNote(m_noteId, bodyOf({textOp(QStringLiteral("Preview me\n"))}), false);

    QString title;
    QSize size;
    // The page counts are read inside the modal check, while the preview is still open.
    int pagesAtOpening = 0;
    int pagesAfterRepaint = 0;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        size = dialog->size();
        auto *widget = dialog->findChild<QPrintPreviewWidget *>();
        QVERIFY(widget);
        pagesAtOpening = widget->pageCount();
        // A repaint prints what the editor shows at that moment.
        QTextCursor cursor(m_editor->document());
        cursor.movePosition(QTextCursor::End);
        // Eighty more lines push the note past one page.
        for (int i = 0; i < 80; ++i)
            cursor.insertText(QStringLiteral("\nMore text"));
        widget->updatePreview();
        pagesAfterRepaint = widget->pageCount();
    });
    // preview blocks until its dialog closes, which onNextModal does after running the check, so
    // the values below are already filled in.
    m_printer->preview(m_editor, QStringLiteral("Preview me"));
    QCOMPARE(title, QStringLiteral("Print Preview — Preview me"));
    // The preview opens at 900 × 700.
    QCOMPARE(size, QSize(900, 700));
    QCOMPARE(pagesAtOpening, 1);
    QVERIFY2(pagesAfterRepaint >= 2, "the repaint printed the editor's longer text");
}

QTEST_MAIN(TestNotePrinter)
#include "tst_noteprinter.moc"
