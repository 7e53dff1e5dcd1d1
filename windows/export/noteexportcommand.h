// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>

QT_BEGIN_NAMESPACE
class QStatusBar;
class QWidget;
QT_END_NAMESPACE

class AppState;
class AttachmentRepository;
struct Note;

/**
 * Exports one stored note to a file the user picks, for the main window and
 * the note windows: the export dialog asks for the format, a save-file dialog
 * for the path with the proposed file name filled in, and the export service
 * writes the file. A finished export is confirmed in the window's status bar
 * for three seconds; a failed one is shown in a warning box with its reason.
 * A cancelled step ends the command with nothing written.
 */
class NoteExportCommand
{
    Q_DECLARE_TR_FUNCTIONS(NoteExportCommand)

public:
    enum class Outcome {
        NoNote,    ///< the note is not stored: nothing asked, nothing written
        Cancelled, ///< a dialog was cancelled: nothing written
        Exported,  ///< written and confirmed in the status bar
        Failed,    ///< the export failed and the warning box said why
    };

    /**
     * Runs the export of `note`, as stored, with `parent` as the parent of
     * the dialogs. `attachments` names the files an export with attachments
     * takes along.
     */
    static Outcome run(QWidget *parent, const Note &note, const AttachmentRepository *attachments,
                       QStatusBar *statusBar);
    /// The same for the note `noteId` as the store holds it now.
    static Outcome run(QWidget *parent, AppState *state, const QString &noteId,
                       QStatusBar *statusBar);
};
