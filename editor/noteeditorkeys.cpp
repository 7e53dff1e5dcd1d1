// SPDX-License-Identifier: MIT
// Keyboard and pointer rules on top of QTextEdit's own editing: lists and
// Return, the empty first item and Backspace, table cells and Tab, the
// editor's shortcuts, moving lines, Ctrl+click on links, triple click, double
// click on attachments, pointer shapes and tool tips.
#include "editor/noteeditor.h"

#include "document/deltadocument.h"
#include "document/deltaformatproperty.h"
#include "document/editortheme.h"
#include "editor/blockcontent.h"
#include "editor/imagelightbox.h"
#include "editor/textstructure.h"
#include "storage/attachmentrepository.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QToolTip>

namespace {

/// Presses within this Manhattan distance of a double click make a triple click.
constexpr int TripleClickDistance = 4;

// The check-box, list and code-block shortcuts are typed with Shift held, and
// X11 and Wayland report such keys by their shifted symbols (on a US layout):
// Ctrl+Shift+7 arrives as Ctrl+Shift+&. Both forms are taken.
bool isShiftedKey(int key, int digitOrKey)
{
    switch (digitOrKey) {
    case Qt::Key_7:
        return key == Qt::Key_7 || key == Qt::Key_Ampersand;
    case Qt::Key_8:
        return key == Qt::Key_8 || key == Qt::Key_Asterisk;
    case Qt::Key_9:
        return key == Qt::Key_9 || key == Qt::Key_ParenLeft;
    case Qt::Key_QuoteLeft:
        return key == Qt::Key_QuoteLeft || key == Qt::Key_AsciiTilde;
    default:
        return key == digitOrKey;
    }
}

// Gives a block the content of another one: its formats and its runs.
void replaceBlockContent(const QTextBlock &block, const BlockContent &content)
{
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockFormat(content.blockFormat);
    // The first block of a table cell carries the cell's format on its block
    // character format; inside a cell each block keeps its own.
    if (!cursor.currentTable())
        cursor.setBlockCharFormat(content.charFormat);
    content.insertRuns(cursor);
}

QString sizeText(qint64 bytes)
{
    // The unit is chosen before rounding: 1048575 bytes are "1024.0 KB".
    const double kilobytes = bytes / 1024.0;
    if (kilobytes < 1024)
        return QString::number(kilobytes, 'f', 1) + QStringLiteral(" KB");
    return QString::number(kilobytes / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

} // namespace

void NoteEditor::keyPressEvent(QKeyEvent *event)
{
    // Text typed at either end of a link is not part of it, also where the caret
    // was put there without moving.
    if (canEdit() && !event->text().isEmpty())
        leaveLinkAtCaret();
    // A read-only editor only moves the caret and selects, as QTextEdit does.
    if (canEdit() &&
        (handleListReturn(event) || handleFirstItemBackspace(event) || handleListBackspace(event) ||
         handleTableNavigation(event) || handleControlShortcut(event) ||
         handleControlShiftShortcut(event) || handleMoveBlock(event) ||
         handleHeadingReturn(event) || handleReturnSpacing(event))) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool NoteEditor::handleListReturn(QKeyEvent *event)
{
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        event->modifiers() != Qt::NoModifier) {
        return false;
    }
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !TextStructure::isListItem(cursor.block()))
        return false;

    if (cursor.block().text().isEmpty()) {
        // Return in an empty item ends the list without a new line.
        cursor.beginEditBlock();
        DeltaDocument::applyListStyleToBlock(cursor, QString());
        cursor.endEditBlock();
        setTextCursor(cursor);
        emitFormatState();
        return true;
    }
    if (cursor.positionInBlock() != 0)
        return false;

    // At the start of an item: the item moves down whole, a ticked one stays
    // ticked (the toolkit's own split would untick it), and the empty line
    // left above it becomes a plain paragraph holding the caret. One undo
    // step for both.
    const QTextBlock item = cursor.block();
    cursor.beginEditBlock();
    cursor.insertBlock(item.blockFormat(), item.charFormat());
    QTextCursor above(cursor.block().previous());
    DeltaDocument::applyListStyleToBlock(above, QString());
    cursor.endEditBlock();
    setTextCursor(above);
    emitFormatState();
    return true;
}

bool NoteEditor::handleListBackspace(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Backspace ||
        (event->modifiers() & ~Qt::KeyboardModifiers(Qt::ShiftModifier))) {
        return false;
    }
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || cursor.positionInBlock() != 0 ||
        !TextStructure::isListItem(cursor.block())) {
        return false;
    }
    // Backspace at the start of an item makes it a plain line with its text.
    // The toolkit would only take it out of its Qt list, indented, while the
    // line kept its list kind and so came back as an item when saved.
    cursor.beginEditBlock();
    DeltaDocument::applyListStyleToBlock(cursor, QString());
    cursor.endEditBlock();
    emitFormatState();
    return true;
}

bool NoteEditor::handleHeadingReturn(QKeyEvent *event)
{
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        event->modifiers() != Qt::NoModifier) {
        return false;
    }
    QTextCursor cursor = textCursor();
    const int level = cursor.blockFormat().intProperty(DeltaFormatProperty::HeadingLevel);
    if (cursor.hasSelection() || !cursor.atBlockEnd() || level < 1 || level > 6 ||
        cursor.currentTable()) {
        return false;
    }
    // Return at the end of a heading starts a plain paragraph; the toolkit
    // would carry the heading on into it.
    QTextBlockFormat plain = EditorTheme::plainLineFormat();
    plain.setAlignment(cursor.blockFormat().alignment());
    cursor.beginEditBlock();
    cursor.insertBlock(plain, EditorTheme::paragraphCharFormat());
    cursor.endEditBlock();
    setTextCursor(cursor);
    setCurrentCharFormat(EditorTheme::paragraphCharFormat());
    emitFormatState();
    return true;
}

bool NoteEditor::handleReturnSpacing(QKeyEvent *event)
{
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        event->modifiers() != Qt::NoModifier) {
        return false;
    }
    // The toolkit's Return takes the bottom margin off a list item and gives
    // an emptied line a bare format; the lines it touched get the spacing of
    // their kind again, so they look as they will when the note is opened again.
    // In a header cell the toolkit can give the new paragraph a plain format:
    // the header row gets its bold text back.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    QTextEdit::keyPressEvent(event);
    if (QTextTable *table = textCursor().currentTable())
        DeltaDocument::applyHeaderCellStyle(table, table->cellAt(textCursor()));
    const QTextBlock block = textCursor().block();
    for (const QTextBlock &line : {block.previous(), block}) {
        if (!line.isValid() || TextStructure::tableAt(document(), line.position()))
            continue;
        QTextBlockFormat format = line.blockFormat();
        EditorTheme::applyBlockStyleForProperties(format);
        if (format != line.blockFormat())
            QTextCursor(line).setBlockFormat(format);
    }
    EditorTheme::applyCodeBlockEdges(block.previous(), block);
    cursor.endEditBlock();
    return true;
}

bool NoteEditor::handleFirstItemBackspace(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Backspace || event->modifiers() != Qt::NoModifier)
        return false;
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QTextBlock next = block.next();
    if (cursor.hasSelection() || cursor.positionInBlock() != 0 || !block.text().isEmpty() ||
        !TextStructure::isListItem(block) || block != document()->firstBlock() || !next.isValid()) {
        return false;
    }
    if (!TextStructure::sameContainer(document(), block.position(), next.position()))
        return false;

    // The empty first item goes and the following line moves up unchanged.
    const QTextBlockFormat nextFormat = next.blockFormat();
    const QTextCharFormat nextCharFormat = next.charFormat();
    // The marker decides a check-box item's state, whatever the stored type says.
    const QString nextType = TextStructure::listTypeOf(nextFormat);
    cursor.beginEditBlock();
    cursor.deleteChar();
    cursor.setBlockFormat(nextFormat);
    cursor.setBlockCharFormat(nextCharFormat);
    if (!nextType.isEmpty()) {
        DeltaDocument::applyListStyleToBlock(cursor, nextType);
    } else {
        DeltaDocument::applyListStyleToBlock(cursor, QString());
        cursor.setBlockFormat(nextFormat);
        cursor.setBlockCharFormat(nextCharFormat);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    return true;
}

bool NoteEditor::handleTableNavigation(QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier;
    const bool backtab = event->key() == Qt::Key_Backtab;
    if (!tab && !backtab)
        return false;
    QTextCursor cursor = textCursor();
    QTextTable *table = cursor.currentTable();
    if (!table)
        return false;

    const QTextTableCell cell = table->cellAt(cursor);
    int row = cell.row();
    int column = cell.column();
    if (tab) {
        column += cell.columnSpan();
        if (column >= table->columns()) {
            column = 0;
            ++row;
        }
        if (row >= table->rows()) {
            // From the last cell: a new row first.
            table->appendRows(1);
            row = table->rows() - 1;
            column = 0;
        }
    } else {
        --column;
        if (column < 0) {
            if (row == 0)
                return true;
            --row;
            column = table->columns() - 1;
        }
    }
    setTextCursor(table->cellAt(row, column).firstCursorPosition());
    return true;
}

bool NoteEditor::handleControlShortcut(QKeyEvent *event)
{
    if (event->modifiers() != Qt::ControlModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_0:
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
        setHeading(event->key() - Qt::Key_0);
        return true;
    case Qt::Key_B:
        toggleBold();
        return true;
    case Qt::Key_I:
        toggleItalic();
        return true;
    case Qt::Key_K:
        promptInsertLink();
        return true;
    case Qt::Key_L:
        selectCurrentBlock();
        return true;
    case Qt::Key_U:
        toggleUnderline();
        return true;
    case Qt::Key_W:
        deleteSelectionOrPreviousWord();
        return true;
    case Qt::Key_QuoteLeft:
        toggleInlineCode();
        return true;
    default:
        return false;
    }
}

bool NoteEditor::handleControlShiftShortcut(QKeyEvent *event)
{
    if (event->modifiers() != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const int key = event->key();
    if (isShiftedKey(key, Qt::Key_7))
        toggleOrderedList();
    else if (isShiftedKey(key, Qt::Key_8))
        toggleBulletList();
    else if (isShiftedKey(key, Qt::Key_9))
        toggleCheckboxList();
    else if (key == Qt::Key_A)
        promptInsertAttachment();
    else if (key == Qt::Key_B)
        toggleBlockquote();
    else if (key == Qt::Key_D)
        duplicateCurrentBlock();
    else if (key == Qt::Key_E)
        setBlockAlignment(Qt::AlignHCenter);
    else if (key == Qt::Key_K)
        deleteCurrentBlock();
    else if (key == Qt::Key_L)
        setBlockAlignment(Qt::AlignLeft);
    else if (key == Qt::Key_R)
        setBlockAlignment(Qt::AlignRight);
    else if (key == Qt::Key_X)
        toggleStrikethrough();
    else if (isShiftedKey(key, Qt::Key_QuoteLeft))
        toggleCodeBlock();
    else
        return false;
    return true;
}

bool NoteEditor::handleMoveBlock(QKeyEvent *event)
{
    if (event->modifiers() != Qt::AltModifier ||
        (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down)) {
        return false;
    }
    moveCurrentBlock(event->key() == Qt::Key_Up ? -1 : 1);
    return true;
}

void NoteEditor::selectCurrentBlock()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void NoteEditor::deleteSelectionOrPreviousWord()
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
        setTextCursor(cursor);
        return;
    }
    const int caret = cursor.position();
    cursor.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
    // A word selection that reaches into another cell or across a table is
    // widened by the document to whole cells or the whole table: leave it.
    if (!cursor.hasSelection() || cursor.hasComplexSelection() || cursor.anchor() != caret ||
        !TextStructure::rangeInOneContainer(document(), cursor.position(), caret)) {
        return;
    }
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void NoteEditor::duplicateCurrentBlock()
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const BlockContent content = BlockContent::capture(block);
    QTextCharFormat charFormat = content.charFormat;
    if (cursor.currentTable()) {
        // The first block of a cell carries the cell's own format on its
        // block character format; the copy takes only its text weight.
        charFormat = QTextCharFormat();
        if (content.charFormat.hasProperty(QTextFormat::FontWeight))
            charFormat.setFontWeight(content.charFormat.fontWeight());
    }
    cursor.beginEditBlock();
    cursor.clearSelection();
    cursor.setPosition(block.position() + block.length() - 1);
    cursor.insertBlock(content.blockFormat, charFormat);
    content.insertRuns(cursor);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void NoteEditor::deleteCurrentBlock()
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QTextBlock next = block.next();
    // The whole line goes with its line end only when the next line lies in
    // the same cell or frame; otherwise the removal would reach into a table
    // (or out of a cell), so only the line's own text goes.
    const bool wholeLine = next.isValid() && TextStructure::rangeInOneContainer(
                                                 document(), block.position(), next.position());
    cursor.beginEditBlock();
    cursor.setPosition(block.position());
    cursor.setPosition(wholeLine ? next.position() : block.position() + block.length() - 1,
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void NoteEditor::moveCurrentBlock(int direction)
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int targetNumber = block.blockNumber() + direction;
    if (targetNumber < 0 || targetNumber >= document()->blockCount())
        return;
    const QTextBlock target = document()->findBlockByNumber(targetNumber);
    // Lines swap only with their neighbours in the same cell or frame, not
    // into or out of a table.
    if (!TextStructure::sameContainer(document(), block.position(), target.position()))
        return;

    const int column = cursor.position() - block.position();
    const BlockContent moving = BlockContent::capture(block);
    const BlockContent other = BlockContent::capture(target);
    cursor.beginEditBlock();
    replaceBlockContent(block, other);
    replaceBlockContent(target, moving);
    cursor.endEditBlock();

    QTextCursor caret(document());
    caret.setPosition(target.position() + qMin(column, target.length() - 1));
    setTextCursor(caret);
}

void NoteEditor::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        if (const auto span = linkSpanAt(cursorForPosition(point).position())) {
            openLink(span->href);
            event->accept();
            return;
        }
    }
    if (event->button() == Qt::LeftButton && m_tripleClickTimer.isValid() &&
        m_tripleClickTimer.elapsed() < QApplication::doubleClickInterval() &&
        (point - m_doubleClickPoint).manhattanLength() < TripleClickDistance) {
        QTextCursor cursor = cursorForPosition(point);
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        m_tripleClickTimer.invalidate();
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void NoteEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QTextEdit::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_tripleClickTimer.start();
    m_doubleClickPoint = point;
    if (openAttachmentFromDoubleClick(point)) {
        event->accept();
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

bool NoteEditor::openAttachmentFromDoubleClick(const QPoint &viewportPoint)
{
    const QString id = attachmentIdAtViewportPos(viewportPoint);
    if (id.isEmpty() || !m_repository)
        return false;
    const std::optional<Attachment> record = m_repository->getById(id);
    if (!record)
        return false;
    if (record->isImage()) {
        const QImage image = QImage::fromData(m_repository->loadFile(id));
        if (image.isNull())
            return false;
        auto *viewer = new ImageLightbox(image, record->filename, this);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->show();
        return true;
    }
    return openAttachmentWithSystemHandler(id, record->filename);
}

void NoteEditor::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const bool overAttachment = !attachmentIdAtViewportPos(point).isEmpty();
    const bool overLink = (event->modifiers() & Qt::ControlModifier) &&
                          linkSpanAt(cursorForPosition(point).position()).has_value();
    viewport()->setCursor(overAttachment || overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
    QTextEdit::mouseMoveEvent(event);
}

bool NoteEditor::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        showToolTip(static_cast<QHelpEvent *>(event));
        return true;
    }
    // Undo and Redo act on the document whatever the widget allows: the
    // history of edits made before the editor became read-only goes, so that
    // they cannot change the note from now on.
    if (event->type() == QEvent::ReadOnlyChange && isReadOnly())
        document()->clearUndoRedoStacks();
    return QTextEdit::event(event);
}

void NoteEditor::showToolTip(QHelpEvent *event)
{
    // Tool tip events reach the editor from its viewport, in the editor's coordinates.
    const QPoint point = viewport()->mapFrom(this, event->pos());
    const QString id = attachmentIdAtViewportPos(point);
    if (!id.isEmpty() && m_repository) {
        if (const std::optional<Attachment> record = m_repository->getById(id)) {
            const QString tip = tr("%1 (%2)\n(Double-click to open, right-click for more)")
                                    .arg(record->filename, sizeText(record->sizeBytes));
            QToolTip::showText(event->globalPos(), tip, this);
            return;
        }
    }
    if (const auto span = linkSpanAt(cursorForPosition(point).position())) {
        QToolTip::showText(event->globalPos(), tr("%1\n(Ctrl+click to open)").arg(span->href),
                           this);
        return;
    }
    QToolTip::hideText();
    event->ignore();
}
