// SPDX-License-Identifier: MIT
#include "windows/common/noteclipboard.h"

#include "services/exportservice.h"
#include "storage/noterepository.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Without a repository there is nothing stored to read, so both copy commands do nothing;
// otherwise the lookup alone decides whether the note exists.
std::optional<Note> storedNote(NoteRepository *notes, const QString &noteId)
{
    if (!notes)
        return std::nullopt;
    return notes->getById(noteId);
}

} // namespace

namespace NoteClipboard {

void copyAsMarkdown(NoteRepository *notes, const AttachmentRepository *attachments,
                    const QString &noteId)
{
    const std::optional<Note> note = storedNote(notes, noteId);
    if (!note)
        return;
    // QClipboard::Clipboard targets the system clipboard, not the X11 selection buffer.
    QGuiApplication::clipboard()->setText(
        ExportService::clipboardText(*note, ExportService::Markdown, attachments),
        QClipboard::Clipboard);
}

void copyAsHtml(NoteRepository *notes, const AttachmentRepository *attachments,
                const QString &noteId)
{
    const std::optional<Note> note = storedNote(notes, noteId);
    if (!note)
        return;
    // Not deleted here: the clipboard takes ownership of the data once setMimeData is called.
    auto *mimeData = new QMimeData;
    mimeData->setHtml(ExportService::clipboardText(*note, ExportService::Html, attachments));
    mimeData->setText(ExportService::clipboardText(*note, ExportService::Markdown, attachments));
    // One clipboard entry carries both forms, so each paste target picks the one it reads.
    QGuiApplication::clipboard()->setMimeData(mimeData, QClipboard::Clipboard);
}

} // namespace NoteClipboard
