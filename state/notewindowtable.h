// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

/**
 * The table of the note windows, one per open note id, as the application state reaches
 * it: the windows live in a layer above the state, which installs its table with
 * AppState::setNoteWindowTable().
 */
class NoteWindowTable
{
public:
    virtual ~NoteWindowTable() = default;

    /// Shows the note in its own window, raised and activated; false when none opened.
    virtual bool open(const QString &noteId) = 0;
    /// Stores a new empty note in the current notebook and opens it; null when none opened.
    virtual QWidget *openNew() = 0;
    /// The ids of the notes open in windows, in the order their windows were opened.
    virtual QStringList openIds() const = 0;
    /// Closes every window, each saving its note; false when one stayed open.
    virtual bool closeAll() = 0;
    /// The window of the note closed: it leaves the table.
    virtual void forget(const QString &noteId) = 0;
};
