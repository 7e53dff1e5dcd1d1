// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

class AppState;

/**
 * Keeps the text of a window that closes while the store refuses its save (a
 * locked database, a full disk), and brings it back at the next start.
 *
 * keep() writes the unsaved body to a file of its own under "recovered" in the
 * data folder. restoreAll() runs once the store is open: each kept text
 * becomes the body of its note again, the stored text going into the note's
 * version history first; a note that is gone or in the trash by then gets the
 * text as a new note in its notebook. A file is removed only once its text is
 * stored, so a store that still refuses keeps it for the next start.
 */
class UnsavedEdits
{
    Q_DECLARE_TR_FUNCTIONS(UnsavedEdits)

public:
    /// Writes `body`, typed over the note `noteId` of notebook `notebookId`, to
    /// a new recovery file. False when the file could not be written.
    static bool keep(const QString &noteId, const QString &notebookId, const QString &body);

    /**
     * For a window closing while the store refuses the save of `body`: keeps
     * the text, and when even that fails asks the user whether to close
     * without it (never while the program ends, when the window cannot stay).
     * True when the window may close.
     */
    static bool allowClose(QWidget *window, AppState *state, const QString &noteId,
                           const QString &body);

    /// Stores every kept text, oldest first. Returns how many were stored.
    static int restoreAll(AppState *state);

    /// The folder that holds the kept texts.
    static QString folder();
};
