// SPDX-License-Identifier: MIT
// Helpers shared by the tests that read a note list: the list's own tests, the
// main window's and those of the search and trash screens. Header-only.
#pragma once

#include "widgets/notelist/notelistwidget.h"

#include <QStringList>
#include <QVariant>

namespace NotesTest {

/// The note ids of the list's rows, top to bottom.
inline QStringList listedIds(const NoteListWidget &list)
{
    QStringList ids;
    for (int row = 0; row < list.count(); ++row)
        ids << list.noteIdAt(row);
    return ids;
}

/// A role of a row, as the view reads it.
inline QVariant rowData(const NoteListWidget &list, int row, int role)
{
    return list.model()->index(row, 0).data(role);
}

} // namespace NotesTest
