// SPDX-License-Identifier: MIT
#include "services/noteprintdocument.h"

#include "document/bodystyle.h"
#include "document/deltadocument.h"
#include "document/deltaobjecttype.h"
#include "document/embedchiprenderer.h"
#include "editor/dividerrenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

/// Pages are laid out at the resolution the editor shows them at.
constexpr qreal LayoutDpi = 96;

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

QTextDocument *NotePrintDocument::build(const QString &body, QObject *attachmentHandler,
                                        QObject *parent)
{
    const Style::Color::PaperScope paper;
    DeltaDocument built;
    built.loadFromDelta(body);
    QTextDocument *document = built.textDocument()->clone(parent);

    // A clone has a layout of its own with no object handlers, so it would
    // leave out every attachment, divider and embed chip.
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    if (attachmentHandler)
        layout->registerHandler(DeltaObjectType::AttachmentObject, attachmentHandler);
    layout->registerHandler(DeltaObjectType::DividerObject, new DividerRenderer(document));
    auto *chips = new EmbedChipRenderer(document);
    layout->registerHandler(DeltaObjectType::TableObject, chips);
    layout->registerHandler(DeltaObjectType::UnknownEmbedObject, chips);

    document->setDocumentMargin(PageMargin);
    convertFontSizesToPoints(document);
    return document;
}

void NotePrintDocument::convertFontSizesToPoints(QTextDocument *document)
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

bool NotePrintDocument::print(QTextDocument *document, QPrinter *printer)
{
    if (!document || !printer)
        return false;
    const Style::Color::PaperScope paper;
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
