// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class NoteRepository;

/**
 * Copies a stored note's body to the clipboard in the export formats, for the
 * copy commands of the main window and the note windows. The callers store
 * the editor's edits first, so that the copy holds what the user sees. A note
 * that is not stored copies nothing.
 */
namespace NoteClipboard {

/// The body as Markdown text.
void copyAsMarkdown(NoteRepository *notes, const QString &noteId);
/// The body as HTML for rich-text targets, with the Markdown for plain-text ones.
void copyAsHtml(NoteRepository *notes, const QString &noteId);

} // namespace NoteClipboard
