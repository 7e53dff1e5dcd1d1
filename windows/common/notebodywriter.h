// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

class AppState;

/**
 * The note save rule, shared by every view other than the main window's
 * editor that writes a new body into a stored note: the stored note is read,
 * and when its body differs it gets the new body, the update and modification
 * times of now, a version one higher and the pending sync status; then the
 * change is announced through AppState::emitNoteUpdatedFrom with the writer as
 * its source, so that the other views showing the note reload it.
 */
class NoteBodyWriter
{
public:
    enum class Result {
        NoNote,    ///< the note does not exist: nothing written or announced
        Unchanged, ///< the stored body is the same: nothing written or announced
        Written,   ///< written and announced
        Failed,    ///< the repository refused the write (it logs why); still announced
    };

    /// Applies the save rule for `body` with `writer` as the announcing source.
    static Result write(AppState *state, const QString &noteId, const QString &body,
                        QObject *writer);
};
