// SPDX-License-Identifier: MIT
#include "widgets/printing/noteprinter.h"

#include "document/deltaobjecttype.h"
#include "document/deltaserializer.h"
#include "services/noteprintdocument.h"
#include "storage/storefiles.h"
#include "widgets/messages/plainmessagebox.h"

#include <QAbstractTextDocumentLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextObjectInterface>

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
    // Printed to a file: never onto the notes store's own.
    const QString file = printer.outputFileName();
    if (!file.isEmpty() && StoreFiles::holds(file)) {
        PlainMessageBox::show(m_window, QMessageBox::Warning, tr("Print Failed"),
                              StoreFiles::refusedTarget(file));
        return Outcome::Failed;
    }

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
    // The copy is built from the body the editor would save, as a PDF export of
    // the note is, drawing its attachments with the editor's own renderer.
    QTextDocument *source = editor->document();
    QTextObjectInterface *handler =
        source->documentLayout()->handlerForObject(DeltaObjectType::AttachmentObject);
    return NotePrintDocument::build(DeltaSerializer::serializeToString(source),
                                    dynamic_cast<QObject *>(handler), parent);
}

void NotePrinter::convertFontSizesToPoints(QTextDocument *document)
{
    NotePrintDocument::convertFontSizesToPoints(document);
}

bool NotePrinter::printDocument(QTextDocument *document, QPrinter *printer)
{
    return NotePrintDocument::print(document, printer);
}
