// SPDX-License-Identifier: MIT
#include "windows/notebookdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

QString NotebookDialog::createNotebook(QWidget *parent)
{
    NotebookDialog dialog(tr("New Notebook"), QString(), parent);
    return run(dialog);
}

QString NotebookDialog::renameNotebook(QWidget *parent, const QString &currentName)
{
    NotebookDialog dialog(tr("Rename Notebook"), currentName, parent);
    return run(dialog);
}

// Shared by both entry points: on OK it returns the trimmed name, and on Cancel an empty text.
QString NotebookDialog::run(NotebookDialog &dialog)
{
    return dialog.exec() == QDialog::Accepted ? dialog.name() : QString();
}

NotebookDialog::NotebookDialog(const QString &title, const QString &name, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setMinimumWidth(350);

    auto *layout = new QFormLayout(this);
    m_nameEdit = new QLineEdit(name, this);
    m_nameEdit->setPlaceholderText(tr("Notebook name"));
    // With the given name selected, the first keystroke replaces it.
    m_nameEdit->selectAll();
    layout->addRow(tr("Name:"), m_nameEdit);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(m_buttons);

    // A name given at the start counts as it is; the user's edits count trimmed.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!name.isEmpty());
    // Each edit re-decides OK from the trimmed text. For example, "  " keeps OK off, while " Work
    // " enables it and is returned as "Work".
    connect(m_nameEdit, &QLineEdit::textChanged, this, &NotebookDialog::updateOkButton);

    m_nameEdit->setFocus();
}

QString NotebookDialog::name() const
{
    // Trimming here means a name padded with spaces is never handed back with them.
    return m_nameEdit->text().trimmed();
}

void NotebookDialog::updateOkButton(const QString &text)
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
}
