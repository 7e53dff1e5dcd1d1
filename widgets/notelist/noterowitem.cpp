// SPDX-License-Identifier: MIT
#include "widgets/notelist/noterowitem.h"

#include "widgets/notelist/notelistwidget.h"

QVariant NoteRowItem::data(int role) const
{
    // Only the note list roles, NoteIdRole through SyncStatusRole, are read from the list for the
    // item's current row; other roles use what the item stores itself.
    if (role >= NoteListWidget::NoteIdRole && role <= NoteListWidget::SyncStatusRole) {
        if (const auto *list = qobject_cast<const NoteListWidget *>(listWidget()))
            return list->rowData(list->row(this), role);
        return QVariant();
    }
    return QListWidgetItem::data(role);
}

QListWidgetItem *NoteRowItem::clone() const
{
    auto *copy = new QListWidgetItem(*this);
    // The plain copy has no list to read from, so each role is stored in it as a value; invalid
    // ones are left unset.
    for (int role = NoteListWidget::NoteIdRole; role <= NoteListWidget::SyncStatusRole; ++role) {
        const QVariant value = data(role);
        if (value.isValid())
            copy->setData(role, value);
    }
    return copy;
}
