// SPDX-License-Identifier: MIT
#pragma once

#include "services/exportservice.h"

#include <QDialog>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QRadioButton;
QT_END_NAMESPACE

/**
 * Asks in which format one note is exported, and whether its attachments go
 * along. The dialog reads and writes nothing: the export command runs it
 * modally and reads selectedFormat() and includeAttachments() once it was
 * accepted. Every dialog starts from Markdown without attachments.
 */
class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExportDialog(QWidget *parent = nullptr);

    /// Markdown, Html or Pdf, as checked; plain text is never offered.
    ExportService::Format selectedFormat() const;
    bool includeAttachments() const;

private:
    QRadioButton *m_markdown;
    QRadioButton *m_html;
    QRadioButton *m_pdf;
    QCheckBox *m_attachments;
};
