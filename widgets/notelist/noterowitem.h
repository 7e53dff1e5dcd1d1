// SPDX-License-Identifier: MIT
#pragma once

#include <QListWidgetItem>

/**
 * One row of a NoteListWidget: an item of the default type with the default flags whose
 * note list roles are read from the list's NoteRows for the row the item stands in. The
 * item itself holds no note, so the list reuses its rows from one rebuild to the next.
 * Outside a note list it has none of those roles.
 */
class NoteRowItem : public QListWidgetItem
{
public:
    NoteRowItem() = default;

    QVariant data(int role) const override;
    /// A plain item holding the row's roles as they are now.
    QListWidgetItem *clone() const override;
};
