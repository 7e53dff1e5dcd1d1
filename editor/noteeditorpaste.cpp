// SPDX-License-Identifier: MIT
// Paste, drop and the clipboard: the editor's own format first, then
// Markdown and HTML turned into note-body operations, plain text that looks
// like either, and local files dropped as attachments.
#include "editor/noteeditor.h"

#include "document/converters/htmltodelta.h"
#include "document/deltaserializer.h"
#include "editor/deltainserter.h"
#include "editor/pastesniffer.h"
#include "editor/selectiondelta.h"
#include "storage/attachmentrepository.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QJsonDocument>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>

namespace {

const QString MarkdownMimeType = QStringLiteral("text/markdown");

bool holdsLocalFile(const QMimeData *data)
{
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(),
                       [](const QUrl &url) { return url.isLocalFile(); });
}

/// The operations of the editor's own format; empty when absent or unreadable.
QJsonArray editorOps(const QMimeData *source)
{
    if (!source->hasFormat(NoteEditor::DeltaMimeType))
        return QJsonArray();
    const QJsonDocument json = QJsonDocument::fromJson(source->data(NoteEditor::DeltaMimeType));
    return json.isArray() ? json.array() : QJsonArray();
}

} // namespace

QMimeData *NoteEditor::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return data;
    // Other programs get HTML and plain text; this editor reads back its own
    // format, which keeps what HTML loses (attachments, dividers, check
    // marks, code blocks, quotes, alignment, headings).
    const QTextDocumentFragment fragment(cursor);
    data->setHtml(fragment.toHtml());
    data->setText(fragment.toPlainText());
    const QJsonArray ops = SelectionDelta::fromCursor(cursor);
    if (!ops.isEmpty())
        data->setData(DeltaMimeType, DeltaSerializer::toJsonText(QJsonDocument(ops)).toUtf8());
    return data;
}

bool NoteEditor::canInsertFromMimeData(const QMimeData *source) const
{
    if (!source || !canEdit())
        return false;
    if (source->hasFormat(DeltaMimeType) || source->hasFormat(MarkdownMimeType))
        return true;
    return QTextEdit::canInsertFromMimeData(source);
}

void NoteEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source || !canEdit())
        return;
    // Text put into a header cell is bold at once, as it is when the note is
    // opened again; one undo step with the paste.
    QTextCursor edit = textCursor();
    edit.beginEditBlock();
    insertMimeData(source);
    restyleHeaderRowAtCaret();
    edit.endEditBlock();
}

void NoteEditor::insertMimeData(const QMimeData *source)
{
    const QJsonArray ops = editorOps(source);
    if (!ops.isEmpty()) {
        QTextCursor cursor = textCursor();
        if (DeltaInserter::insert(cursor, withOwnAttachments(ops), DeltaInserter::Mode::Exact)) {
            setTextCursor(cursor);
            ensureCursorVisible();
        }
        return;
    }
    if (source->hasFormat(MarkdownMimeType)) {
        insertDeltaFragment(
            HtmlToDelta::fromMarkdown(QString::fromUtf8(source->data(MarkdownMimeType))));
        return;
    }
    if (source->hasHtml()) {
        insertDeltaFragment(HtmlToDelta::convert(source->html()));
        return;
    }
    if (source->hasText()) {
        const QString text = source->text();
        if (PasteSniffer::looksLikeHtml(text))
            insertDeltaFragment(HtmlToDelta::convert(text));
        else if (PasteSniffer::looksLikeMarkdown(text))
            insertDeltaFragment(HtmlToDelta::fromMarkdown(text));
        else
            QTextEdit::insertFromMimeData(source);
        return;
    }
    // Image data alone (a screenshot, a copied picture) has no place in the
    // text: pictures come in as attachment files, and the user is told so.
    if (source->hasImage()) {
        emit imagePasteRefused();
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

void NoteEditor::insertDeltaFragment(const QJsonArray &ops)
{
    if (!canEdit() || ops.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    if (DeltaInserter::insert(cursor, withOwnAttachments(ops), DeltaInserter::Mode::Fragment)) {
        setTextCursor(cursor);
        ensureCursorVisible();
    }
}

void NoteEditor::dragEnterEvent(QDragEnterEvent *event)
{
    if (!canEdit()) {
        event->ignore();
        return;
    }
    if (m_repository && event->mimeData()->hasUrls() && holdsLocalFile(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void NoteEditor::dragMoveEvent(QDragMoveEvent *event)
{
    if (!canEdit()) {
        event->ignore();
        return;
    }
    if (m_repository && event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void NoteEditor::dropEvent(QDropEvent *event)
{
    if (!canEdit()) {
        event->ignore();
        return;
    }
    if (m_repository && event->mimeData()->hasUrls()) {
        setTextCursor(cursorForPosition(event->position().toPoint()));
        bool inserted = false;
        const QList<QUrl> urls = event->mimeData()->urls();
        // Each attachment lands at the caret, which then stands after it.
        for (const QUrl &url : urls) {
            if (url.isLocalFile() && insertAttachmentFromPath(url.toLocalFile()))
                inserted = true;
        }
        if (inserted) {
            event->acceptProposedAction();
            return;
        }
    }
    QTextEdit::dropEvent(event);
}
