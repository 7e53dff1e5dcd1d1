// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class AttachmentRepository;
class NoteRepository;

/**
 * Copies a stored note's body to the clipboard in the export formats, for the
 * copy commands of the main window and the note windows. The callers store
 * the editor's edits first, so that the copy holds what the user sees. A note
 * that is not stored copies nothing. Pictures are copied as pictures, other
 * attached files as links named by their files (the attachments repository
 * tells which is which).
 */
namespace NoteClipboard {

/// The body as Markdown text.
void copyAsMarkdown(NoteRepository *notes, const AttachmentRepository *attachments,
                    const QString &noteId);
/// The body as HTML for rich-text targets, with the Markdown for plain-text ones.
void copyAsHtml(NoteRepository *notes, const AttachmentRepository *attachments,
                const QString &noteId);

} // namespace NoteClipboard
