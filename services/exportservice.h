// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class AttachmentRepository;
struct Note;

/// What an export did: `ok` with a copy of the target `path`, or the failure in `error`.
struct ExportResult
{
    bool ok = false;
    QString path;
    QString error;
};

/**
 * Writes one note to a file in an export format, proposes a file name for it,
 * and turns note bodies into the text of a format. Stateless: static functions
 * that run on the caller's thread (a PDF export lays the note out, so that is
 * the GUI thread).
 */
class ExportService
{
public:
    /// The export format a window asks for. Any other value is plain text (the type is
    /// fixed, so every int is a valid value).
    enum Format : int {
        Markdown = 0,
        Html = 1,
        Pdf = 2, ///< HTML, printed to a PDF file
        PlainText = 3,
    };

    /**
     * A file name without folder for the note: its title (or "note-" and the first eight
     * characters of its id), without the characters file systems refuse, at most 50
     * characters, and the format's extension; ".zip" for an export with attachments.
     */
    static QString suggestFilename(const Note &note, ExportService::Format format,
                                   bool includeAttachments = false);

    /**
     * The body (Delta JSON) as Markdown, HTML (also for Pdf) or plain text. An
     * empty body gives an empty text; a body that is not a JSON array, such as
     * plain text, comes back unchanged whatever the format.
     */
    static QString convertBody(const QString &body, ExportService::Format format);

    /**
     * The note as Markdown or HTML (under its title) for the clipboard: a picture it shows
     * stays a picture at its attachment address, any other attached file is a link to its
     * address named by the file (`attachments` tells which is which; without it every
     * attachment is a link). A body that is not a JSON array comes back unchanged.
     */
    static QString clipboardText(const Note &note, ExportService::Format format,
                                 const AttachmentRepository *attachments);

    /**
     * Writes the note to `path` in `format`, replacing any file there only once the new
     * one is complete; a failed export leaves the path as it was and says why in `error`.
     *
     * With `includeAttachments`, `path` receives a ZIP archive instead: the note's file
     * (named by suggestFilename()) and, in its folder "attachments", every file the note's
     * body shows, with the body's attachments turned into links to those files. The
     * attachments' names come from `attachments` (their ids when it is null); a file that
     * cannot be read fails the export.
     */
    static ExportResult exportNote(const Note &note, const QString &path,
                                   ExportService::Format format, bool includeAttachments,
                                   const AttachmentRepository *attachments = nullptr);
};
