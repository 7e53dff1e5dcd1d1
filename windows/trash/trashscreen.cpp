// SPDX-License-Identifier: MIT
#include "windows/trash/trashscreen.h"

#include "state/appstate.h"
#include "storage/noterepository.h"
#include "widgets/notelist/notelistwidget.h"
#include "windows/common/noteactions.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

TrashScreen::TrashScreen(AppState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_actions(new NoteActions(state, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto *buttons = new QHBoxLayout;
    m_restoreButton = new QPushButton(tr("Restore"), this);
    m_deleteButton = new QPushButton(tr("Delete Permanently"), this);
    m_emptyButton = new QPushButton(tr("Empty Trash"), this);
    m_restoreButton->setEnabled(false);
    m_deleteButton->setEnabled(false);
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch();
    buttons->addWidget(m_emptyButton);
    layout->addLayout(buttons);

    m_list = new NoteListWidget(this);
    layout->addWidget(m_list);

    // Only a row the user selected counts: the list makes its first row
    // current without selecting it when it gets the focus (the screen shown
    // again), and that row must not be restored or deleted by a stray Enter.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TrashScreen::updateButtons);
    connect(m_restoreButton, &QPushButton::clicked, this, &TrashScreen::restoreSelected);
    connect(m_deleteButton, &QPushButton::clicked, this, &TrashScreen::deleteSelected);
    connect(m_emptyButton, &QPushButton::clicked, this, &TrashScreen::emptyTrash);
}

void TrashScreen::refresh()
{
    NoteRepository *notes = m_state->notes();
    // The rows need no bodies: the summaries hold the same notes in the same order.
    const QList<NoteSummary> trashed = notes ? notes->deletedSummaries() : QList<NoteSummary>();
    m_list->setNotes(trashed);
    m_list->setEmptyText(trashed.isEmpty() ? tr("Trash is empty") : QString());
    // No row stays current: the buttons wait for a selection, and the row
    // that was selected before must be able to give one again.
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
    updateButtons();
    m_emptyButton->setEnabled(!trashed.isEmpty());
}

QString TrashScreen::chosenNoteId() const
{
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    return selected.isEmpty() ? QString()
                              : selected.constFirst().data(NoteListWidget::NoteIdRole).toString();
}

void TrashScreen::updateButtons()
{
    const bool chosen = !chosenNoteId().isEmpty();
    m_restoreButton->setEnabled(chosen);
    m_deleteButton->setEnabled(chosen);
}

void TrashScreen::restoreSelected()
{
    m_actions->restore(chosenNoteId());
    refresh();
}

void TrashScreen::deleteSelected()
{
    const QString id = chosenNoteId();
    if (id.isEmpty() || !m_actions->confirmDeleteForever(id))
        return;
    m_actions->deleteForever(id);
    refresh();
}

void TrashScreen::emptyTrash()
{
    m_actions->emptyTrash();
    refresh();
}
