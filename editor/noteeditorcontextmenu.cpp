// SPDX-License-Identifier: MIT
// The context menu: the attachment, link or table menu for what lies under
// the pointer, or the standard menu. A read-only editor offers only the
// actions that read.
#include "editor/noteeditor.h"

#include "storage/attachmentrepository.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTextCursor>

// The checks run in a fixed order: attachment, then link, then table, then the standard menu, and
// the caller owns the returned menu. An attachment hit whose id has no record in the repository
// falls through to the link check.
QMenu *NoteEditor::createContextMenu(const QPoint &viewportPoint)
{
    // The caret goes to the point; a selection is dropped.
    setTextCursor(cursorForPosition(viewportPoint));

    // The hit is found from the point itself, not from the caret, and it may be the object just
    // before the point.
    const std::optional<AttachmentHit> hit = attachmentAtViewportPos(viewportPoint);
    if (hit && m_repository) {
        if (const std::optional<Attachment> record = m_repository->getById(hit->id)) {
            auto *menu = new QMenu(this);
            // The position is passed on so that Remove acts on this very object.
            // removeAttachmentObject checks the character and id there again and does nothing if
            // the document has changed.
            addAttachmentActions(menu, record->id, record->filename, record->isImage(),
                                 hit->position);
            return menu;
        }
    }
    // This reads the caret, which the first line of this method moved to the point.
    if (const std::optional<LinkSpan> span = linkSpanAt(textCursor().position())) {
        auto *menu = new QMenu(this);
        addLinkActions(menu, *span);
        return menu;
    }
    // A table gets its own menu only in an editable editor; a read-only editor inside a table
    // falls through to the standard menu.
    if (cursorInTable() && canEdit()) {
        auto *menu = new QMenu(this);
        addTableActions(menu);
        return menu;
    }
    return createStandardContextMenu(viewportPoint);
}

void NoteEditor::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu runs modally, so it can be deleted as soon as exec returns. Its lambdas hold only
    // values and this, not the menu.
    QMenu *menu = createContextMenu(event->pos());
    menu->exec(event->globalPos());
    delete menu;
    event->accept();
}

void NoteEditor::addAttachmentActions(QMenu *menu, const QString &id, const QString &filename,
                                      bool isImage, int position)
{
    // The id, filename and image flag are copied into each lambda, so they stay valid after the
    // hit and record go out of scope.
    connect(menu->addAction(tr("Open")), &QAction::triggered, this,
            [this, id, filename, isImage] { openAttachment(id, filename, isImage); });
    connect(menu->addAction(tr("Save As…")), &QAction::triggered, this,
            [this, id, filename] { saveAttachmentAs(id, filename); });
    connect(menu->addAction(tr("Copy File")), &QAction::triggered, this,
            [this, id, filename] { copyAttachmentToClipboard(id, filename); });
    // A read-only editor stops here, after the actions that only read.
    if (!canEdit())
        return;
    menu->addSeparator();
    // The object that was hit goes; its record and file stay (see removeAttachmentObject).
    connect(menu->addAction(tr("Remove Attachment")), &QAction::triggered, this,
            [this, id, position] { removeAttachmentObject(position, id); });
}

void NoteEditor::addLinkActions(QMenu *menu, const LinkSpan &span)
{
    const QString href = span.href;
    connect(menu->addAction(tr("Open Link")), &QAction::triggered, this,
            [this, href] { openLink(href); });
    connect(menu->addAction(tr("Copy Link Address")), &QAction::triggered, this,
            [href] { QGuiApplication::clipboard()->setText(href); });
    if (!canEdit())
        return;
    menu->addSeparator();
    connect(menu->addAction(tr("Edit Link…")), &QAction::triggered, this,
            [this, span] { editLinkSpan(span); });
    connect(menu->addAction(tr("Remove Link")), &QAction::triggered, this,
            [this, span] { removeLinkSpan(span); });
}

// This adds no edit check of its own; createContextMenu calls it only when canEdit() holds.
void NoteEditor::addTableActions(QMenu *menu)
{
    connect(menu->addAction(tr("Insert Row Above")), &QAction::triggered, this,
            &NoteEditor::insertRowAbove);
    connect(menu->addAction(tr("Insert Row Below")), &QAction::triggered, this,
            &NoteEditor::insertRowBelow);
    menu->addSeparator();
    connect(menu->addAction(tr("Insert Column Before")), &QAction::triggered, this,
            &NoteEditor::insertColumnLeft);
    connect(menu->addAction(tr("Insert Column After")), &QAction::triggered, this,
            &NoteEditor::insertColumnRight);
    menu->addSeparator();
    connect(menu->addAction(tr("Delete Row")), &QAction::triggered, this,
            &NoteEditor::deleteCurrentRow);
    connect(menu->addAction(tr("Delete Column")), &QAction::triggered, this,
            &NoteEditor::deleteCurrentColumn);
    menu->addSeparator();
    connect(menu->addAction(tr("Delete Table")), &QAction::triggered, this,
            &NoteEditor::deleteCurrentTable);
}
