// SPDX-License-Identifier: MIT
#include "windows/export/exportdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

// Every widget is parented to the dialog or its format box, so the dialog owns and deletes them
// all; the layout stacks the format box, the attachments box and the buttons from top to bottom.
ExportDialog::ExportDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Export Note"));
    setMinimumWidth(300);

    auto *layout = new QVBoxLayout(this);

    // One group box: its radio buttons are exclusive among themselves.
    auto *formatBox = new QGroupBox(tr("Format"), this);
    auto *formatLayout = new QVBoxLayout(formatBox);
    m_markdown = new QRadioButton(tr("Markdown (.md)"), formatBox);
    m_html = new QRadioButton(tr("HTML (.html)"), formatBox);
    m_pdf = new QRadioButton(tr("PDF (.pdf)"), formatBox);
    // Markdown is checked from the start, and the buttons are exclusive within the box, so exactly
    // one format is always checked.
    m_markdown->setChecked(true);
    formatLayout->addWidget(m_markdown);
    formatLayout->addWidget(m_html);
    formatLayout->addWidget(m_pdf);
    layout->addWidget(formatBox);

    m_attachments = new QCheckBox(tr("Include attachments (ZIP bundle)"), this);
    layout->addWidget(m_attachments);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Ok and Cancel end exec() with Accepted or Rejected; the command reads the choices only after
    // Accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Html and Pdf are tested in turn and anything else counts as Markdown, so PlainText is never
// returned.
ExportService::Format ExportDialog::selectedFormat() const
{
    if (m_html->isChecked())
        return ExportService::Html;
    if (m_pdf->isChecked())
        return ExportService::Pdf;
    return ExportService::Markdown;
}

bool ExportDialog::includeAttachments() const
{
    return m_attachments->isChecked();
}
