// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

QT_BEGIN_NAMESPACE
class QObject;
class QPrinter;
class QTextDocument;
QT_END_NAMESPACE

/**
 * The one way a note is put on paper, for the print dialog, the print preview
 * and the PDF export alike: the body is built into a document as the editor
 * builds it, in the light colours of paper, with its attachments, dividers
 * and embed chips drawn, a page margin and its fonts in points; the pages are
 * laid out at 96 pixels per inch, as on a screen, and scaled onto the printer,
 * so text and pictures print at the size the editor shows them at.
 */
namespace NotePrintDocument {

/// The margin of the printed page around the note, in pixels at 96 per inch.
inline constexpr int PageMargin = 36;

/**
 * The print document of a body (Delta JSON; other text is printed as it is),
 * owned by `parent`. `attachmentHandler` draws the attachment objects (a
 * QTextObjectInterface; lent, it must outlive the document); without one they
 * take no room.
 */
QTextDocument *build(const QString &body, QObject *attachmentHandler, QObject *parent);

/// Rewrites every font sized in pixels (the default font and each text
/// fragment's) as the same size in points at 96 pixels per inch.
void convertFontSizesToPoints(QTextDocument *document);

/**
 * Lays the document out in pages of the printer's paintable area and paints
 * them in the colours of paper, honouring the page range, order and copies
 * chosen for the printer. False when the printer could not be opened, a page
 * could not be started, or the printer reports an error or an abort at the end.
 */
bool print(QTextDocument *document, QPrinter *printer);

} // namespace NotePrintDocument
