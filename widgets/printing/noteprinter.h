// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QPrinter;
class QTextDocument;
class QTextEdit;
class QWidget;
QT_END_NAMESPACE

/**
 * Prints the note an editor shows, for the main window and the note windows
 * alike: through the platform's print dialog, or into a print preview.
 *
 * What is printed is the body the editor would save, built afresh for every
 * print by NotePrintDocument, the same way a PDF export is: with the editor's
 * drawing of attachments, dividers and table chips, in the colours of paper,
 * a page margin and the fonts in points. The editor's document itself is
 * never changed.
 *
 * A print that fails (a printer or file that cannot be written) is reported
 * to the user in a message box and as Outcome::Failed, never as printed.
 */
class NotePrinter : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Printed,
        Cancelled, ///< the dialog was cancelled, or there was nothing to print
        Failed,
    };

    /**
     * Shows the print dialog for the printer; true when the user chose to
     * print. By default the platform's QPrintDialog with the title "Print
     * Note"; tests put a function here that sets the printer up itself.
     */
    using PrintDialog = std::function<bool(QPrinter *printer, QWidget *parent)>;

    /// The margin of the printed page around the note, in pixels at 96 per inch.
    static constexpr int PageMargin = 36; ///< as NotePrintDocument::PageMargin

    /// `window` parents the dialogs and the print copies.
    explicit NotePrinter(QWidget *window);

    /**
     * Asks for a printer in the print dialog, then prints a copy of what the
     * editor shows under `documentName` (the print job's name). A failure is
     * reported in a message box before Failed is returned.
     */
    Outcome print(QTextEdit *editor, const QString &documentName);

    /// The modal print preview "Print Preview — <name>"; every repaint of it
    /// prints a fresh copy of what the editor shows at that moment.
    void preview(QTextEdit *editor, const QString &documentName);

    /// Replaces the print dialog; an empty function restores the platform's.
    void setPrintDialog(PrintDialog dialog);

    /**
     * The print copy of the editor's document, owned by `parent`: the body it
     * would save, built for paper with the editor's attachment drawing, the
     * page margin set and the fonts in points. Null when the editor has no
     * document.
     */
    static QTextDocument *preparePrintDocument(QTextEdit *editor, QObject *parent);

    /// Rewrites every font sized in pixels (the default font and each text
    /// fragment's) as the same size in points at 96 pixels per inch.
    static void convertFontSizesToPoints(QTextDocument *document);

    /**
     * Lays the document out in pages of the printer's paintable area and
     * paints them, honouring the page range, order and copies chosen for the
     * printer. False when the printer could not be opened, a page could not
     * be started, or the printer reports an error or an abort at the end.
     */
    static bool printDocument(QTextDocument *document, QPrinter *printer);

private:
    void reportFailure(const QString &documentName);

    QWidget *m_window;
    PrintDialog m_printDialog;
};
