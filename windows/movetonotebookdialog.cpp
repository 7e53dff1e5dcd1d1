// SPDX-License-Identifier: MIT
#include "windows/movetonotebookdialog.h"

#include "storage/notebookrepository.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Runs the dialog modally and hands back selectedId() only when it was accepted, so Cancel, Escape
// or closing the window gives an empty text.
QString MoveToNotebookDialog::selectNotebook(QWidget *parent, const QList<Notebook> &notebooks,
                                             const QString &currentNotebookId)
{
    MoveToNotebookDialog dialog(notebooks, currentNotebookId, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedId() : QString();
}

MoveToNotebookDialog::MoveToNotebookDialog(const QList<Notebook> &notebooks,
                                           const QString &currentNotebookId, QWidget *parent)
    : QDialog(parent), m_currentNotebookId(currentNotebookId)
{
    setWindowTitle(tr("Move to Notebook"));
    setMinimumSize(300, 250);

    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("Select a notebook:"), this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);

    // Names come from the user or from other people: list items show them as plain text.
    m_list = new QListWidget(this);
    for (const Notebook &notebook : notebooks) {
        auto *item = new QListWidgetItem(notebook.name, m_list);
        item->setData(Qt::UserRole, notebook.id);
        // An empty current id marks no row, so a note outside any notebook may pick any of them.
        // The current notebook's row keeps its id but is disabled and labelled "(current)", which
        // is why isChoosable() also compares ids.
        if (!currentNotebookId.isEmpty() && notebook.id == currentNotebookId) {
            item->setText(tr("%1 (current)").arg(notebook.name));
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
    }
    layout->addWidget(m_list);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);
    // No row is selected when the dialog opens, so OK starts unavailable.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);

    // The current row and the selection change separately. For example, the first row becoming
    // current on focus, without being selected, fires only the first signal and must still leave
    // OK off.
    connect(m_list, &QListWidget::currentRowChanged, this, &MoveToNotebookDialog::updateOkButton);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            &MoveToNotebookDialog::updateOkButton);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &MoveToNotebookDialog::acceptRow);
}

QString MoveToNotebookDialog::selectedId() const
{
    // The list makes its first row current, unselected, when it takes the
    // focus; a row counts as chosen only once the user selected it.
    const QListWidgetItem *item = m_list->currentItem();
    // A current row that is not selected, such as the first row right after the list takes the
    // focus, yields an empty id.
    if (!item || !item->isSelected())
        return QString();
    return item->data(Qt::UserRole).toString();
}

bool MoveToNotebookDialog::isChoosable(const QListWidgetItem *item) const
{
    if (!item)
        return false;
    const QString id = item->data(Qt::UserRole).toString();
    // A row is choosable only when it carries a non-empty id that differs from the note's own
    // notebook.
    return !id.isEmpty() && id != m_currentNotebookId;
}

void MoveToNotebookDialog::updateOkButton()
{
    const QListWidgetItem *item = m_list->currentItem();
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(item && item->isSelected() && isChoosable(item));
}

void MoveToNotebookDialog::acceptRow(QListWidgetItem *item)
{
    // Double-clicking the disabled current-notebook row does nothing.
    if (!isChoosable(item))
        return;
    // Making the row current before accept() lets selectNotebook() read its id through
    // selectedId().
    m_list->setCurrentItem(item);
    accept();
}
