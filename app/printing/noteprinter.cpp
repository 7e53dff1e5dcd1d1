// SPDX-License-Identifier: MIT
#include "noteprinter.h"

#include "deltaobjecttype.h"
#include "messages/plainmessagebox.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextObjectInterface>

namespace {

/// Pages are laid out at the resolution the editor shows them at.
constexpr qreal LayoutDpi = 96;

/// The object types the editor draws itself; a clone of its document needs their handlers.
constexpr int DrawnObjectTypes[] = {
    DeltaObjectType::AttachmentObject,
    DeltaObjectType::DividerObject,
    DeltaObjectType::TableObject,
    DeltaObjectType::UnknownEmbedObject,
};

qreal pointsOfPixels(int pixels)
{
    return pixels * 72.0 / LayoutDpi;
}

/// A paint device that only serves the layout its metrics: 96 dots per inch.
QImage layoutDevice()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 3780 dots per metre are 96.01 dots per inch, which the image reports as 96.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

/// Page `index` (from 0) of a document paginated in `pageSize`, drawn on a painter
/// that is already scaled from layout units to the printer.
void paintPage(QPainter &painter, QAbstractTextDocumentLayout *layout, const QSizeF &pageSize,
               int index)
{
    const QRectF view(QPointF(0, index * pageSize.height()), pageSize);
    painter.save();
    painter.translate(0, -view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // Text without a colour of its own prints black whatever the screen's palette says.
    context.palette.setColor(QPalette::Text, Qt::black);
    layout->draw(&painter, context);
    painter.restore();
}

} // namespace

NotePrinter::NotePrinter(QWidget *window) : QObject(window), m_window(window) {}

void NotePrinter::setPrintDialog(PrintDialog dialog)
{
    m_printDialog = std::move(dialog);
}

NotePrinter::Outcome NotePrinter::print(QTextEdit *editor, const QString &documentName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);

    bool accepted = false;
    if (m_printDialog) {
        accepted = m_printDialog(&printer, m_window);
    } else {
        QPrintDialog dialog(&printer, m_window);
        dialog.setWindowTitle(tr("Print Note"));
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return Outcome::Cancelled;

    QTextDocument *copy = preparePrintDocument(editor, m_window);
    if (!copy)
        return Outcome::Cancelled;
    const bool printed = printDocument(copy, &printer);
    copy->deleteLater();
    if (!printed) {
        reportFailure(documentName);
        return Outcome::Failed;
    }
    return Outcome::Printed;
}

void NotePrinter::preview(QTextEdit *editor, const QString &documentName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    QPrintPreviewDialog dialog(&printer, m_window);
    dialog.setWindowTitle(tr("Print Preview — %1").arg(documentName));
    dialog.resize(900, 700);

    // Every repaint (opening, a page set-up change, printing from the preview)
    // prints a fresh copy of what the editor shows now.
    const QPointer<QTextEdit> source(editor);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this, source, documentName](QPrinter *target) {
                QTextDocument *copy = preparePrintDocument(source, m_window);
                if (!copy)
                    return;
                const bool printed = printDocument(copy, target);
                copy->deleteLater();
                if (!printed)
                    reportFailure(documentName);
            });
    dialog.exec();
}

void NotePrinter::reportFailure(const QString &documentName)
{
    // The name is the note's title: shown as it is, never read as markup.
    PlainMessageBox::show(m_window, QMessageBox::Warning, tr("Print Failed"),
                          tr("\"%1\" could not be printed. Check the printer, or the folder of "
                             "the file to print to, and try again.")
                              .arg(documentName));
}

QTextDocument *NotePrinter::preparePrintDocument(QTextEdit *editor, QObject *parent)
{
    if (!editor || !editor->document())
        return nullptr;
    QTextDocument *source = editor->document();
    QTextDocument *copy = source->clone(parent);

    // A clone has a layout of its own with no object handlers, so it would
    // leave out every attachment, image and divider: lend it the editor's.
    QAbstractTextDocumentLayout *sourceLayout = source->documentLayout();
    QAbstractTextDocumentLayout *copyLayout = copy->documentLayout();
    for (const int type : DrawnObjectTypes) {
        QTextObjectInterface *handler = sourceLayout->handlerForObject(type);
        if (auto *object = dynamic_cast<QObject *>(handler))
            copyLayout->registerHandler(type, object);
    }

    copy->setDocumentMargin(PageMargin);
    convertFontSizesToPoints(copy);
    return copy;
}

void NotePrinter::convertFontSizesToPoints(QTextDocument *document)
{
    if (!document)
        return;

    QFont defaultFont = document->defaultFont();
    if (defaultFont.pixelSize() > 0) {
        defaultFont.setPointSizeF(pointsOfPixels(defaultFont.pixelSize()));
        document->setDefaultFont(defaultFont);
    }

    // All formats are collected first: applying one splits and merges fragments,
    // which would upset a walk still under way.
    struct Change
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat format = fragment.charFormat();
            QFont font = format.font();
            if (font.pixelSize() <= 0)
                continue;
            font.setPointSizeF(pointsOfPixels(font.pixelSize()));
            format.setFont(font, QTextCharFormat::FontPropertiesAll);
            changes.append({fragment.position(), fragment.length(), format});
        }
    }

    QTextCursor cursor(document);
    for (const Change &change : std::as_const(changes)) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

bool NotePrinter::printDocument(QTextDocument *document, QPrinter *printer)
{
    if (!document || !printer)
        return false;
    QPainter painter;
    if (!painter.begin(printer))
        return false;

    // The page in layout units: the printer's paintable area at 96 dots per inch.
    const qreal scaleX = printer->logicalDpiX() / LayoutDpi;
    const qreal scaleY = printer->logicalDpiY() / LayoutDpi;
    const QSizeF pageSize(printer->width() / scaleX, printer->height() / scaleY);

    QImage metrics = layoutDevice();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    layout->setPaintDevice(&metrics);
    document->setPageSize(pageSize);
    const int pageCount = document->pageCount();

    // The range chosen in the dialog, in page numbers from 1; 0 means all.
    const int first = printer->fromPage() > 0 ? std::max(1, printer->fromPage()) : 1;
    const int last = printer->toPage() > 0 ? std::min(pageCount, printer->toPage()) : pageCount;
    QList<int> pages;
    for (int page = first; page <= last; ++page)
        pages.append(page - 1);
    if (printer->pageOrder() == QPrinter::LastPageFirst)
        std::reverse(pages.begin(), pages.end());

    // Printers that make copies themselves get one; otherwise they are painted.
    const int copies = printer->supportsMultipleCopies() ? 1 : std::max(1, printer->copyCount());
    const bool collate = printer->collateCopies();
    const int documentCopies = collate ? copies : 1;
    const int pageCopies = collate ? 1 : copies;

    painter.scale(scaleX, scaleY);
    bool ok = true;
    bool firstPage = true;
    for (int documentCopy = 0; ok && documentCopy < documentCopies; ++documentCopy) {
        for (const int page : std::as_const(pages)) {
            for (int pageCopy = 0; ok && pageCopy < pageCopies; ++pageCopy) {
                if (!firstPage && !printer->newPage()) {
                    ok = false;
                    break;
                }
                firstPage = false;
                paintPage(painter, layout, pageSize, page);
            }
            if (printer->printerState() == QPrinter::Aborted)
                ok = false;
            if (!ok)
                break;
        }
    }

    const bool ended = painter.end();
    layout->setPaintDevice(nullptr);
    const QPrinter::PrinterState state = printer->printerState();
    return ok && ended && state != QPrinter::Error && state != QPrinter::Aborted;
}
