// SPDX-License-Identifier: MIT
#pragma once

#include "exportservice.h"

#include <QString>

class AttachmentRepository;
struct Note;

/**
 * The file side of exporting one note: the proposed file name and the writing
 * of the file, with the arguments and results of the export service's
 * suggestFilename() and exportNote(). The export command reaches them only
 * through NoteExportCommand's two calls, so that it follows the service as it
 * grows.
 */
namespace NoteExportFiles {

/// What an export did: `ok` with a copy of the target `path`, or the failure in `error`.
struct Result
{
    bool ok = false;
    QString path;
    QString error;
};

/**
 * The note's title (or "note-" and the first eight characters of its id) without
 * the characters file systems refuse, at most 50 characters, with the format's
 * extension; ".zip" for an export with attachments.
 */
QString suggestFilename(const Note &note, ExportService::Format format, bool includeAttachments);

/**
 * Writes the note to `path` in `format`. A text file replaces the one at `path`
 * only once it is complete; a PDF counts as written only once the file exists
 * and holds something. Bundling the attachments is refused with a message:
 * nothing is written then.
 */
Result exportNote(const Note &note, const QString &path, ExportService::Format format,
                  bool includeAttachments, const AttachmentRepository *attachments);

} // namespace NoteExportFiles
