// SPDX-License-Identifier: MIT
// The editor's core: state, loading and clearing, the autosave signal
// sequence, the word count, the format state and the attachment hook.
#include "editor/noteeditor.h"

#include "document/attachmentrenderer.h"
#include "document/deltadocument.h"
#include "document/deltaembed.h"
#include "document/deltaformatproperty.h"
#include "document/deltaobjecttype.h"
#include "document/editortheme.h"
#include "editor/attachmentfiles.h"
#include "editor/dividerrenderer.h"
#include "editor/wordcounter.h"
#include "storage/attachmentrepository.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

const QString NoteEditor::DeltaMimeType = QStringLiteral("application/x-zentrio-notes-delta");
const QString NoteEditor::AttachmentAddressPrefix = DeltaEmbed::AttachmentAddressPrefix;

namespace {

constexpr int AutosaveDelayMs = 1000;
/// A body this long fills more than a window's height.
constexpr int LongBodyCharacters = 16 * 1024;

} // namespace

NoteEditor::NoteEditor(QWidget *parent)
    : QTextEdit(parent), m_document(new DeltaDocument(this)), m_autosaveTimer(new QTimer(this))
{
    setDocument(m_document->textDocument());
    m_files = new AttachmentFiles(this);
    connect(m_files, &AttachmentFiles::failed, this, &NoteEditor::attachmentFailed);
    setAcceptRichText(true);
    setTabChangesFocus(false);
    viewport()->setMouseTracking(true);
    setFont(EditorTheme::bodyFont());
    setPlaceholderText(tr("Select a note or press Ctrl+N to create one"));
    setReadOnly(true);

    m_autosaveTimer->setObjectName(QStringLiteral("autosaveTimer"));
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(AutosaveDelayMs);
    m_wordCounter = new WordCounter(document(), this);
    document()->documentLayout()->registerHandler(DeltaObjectType::DividerObject,
                                                  new DividerRenderer(this));

    connect(m_document, &DeltaDocument::contentsChanged, this, &NoteEditor::onContentsChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &NoteEditor::onCursorPositionChanged);
    connect(m_autosaveTimer, &QTimer::timeout, this, &NoteEditor::onAutosaveTimeout);
}

NoteEditor::~NoteEditor() = default;

void NoteEditor::loadNote(const QString &id, const QString &body, bool force)
{
    if (!force && id == m_noteId && !id.isEmpty() && m_saved && saveToDelta() == body)
        return;

    m_loading = true;
    m_noteId = id;
    // An edit still waiting for its tick is not announced any more.
    m_autosaveTimer->stop();
    setUpdatesEnabled(false);
    // A long body needs the scroll bar: shown before the body is laid out, it
    // is laid out once at its final width, not again when the bar appears.
    const bool longBody = body.size() >= LongBodyCharacters;
    if (longBody)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    if (m_renderer)
        m_renderer->clearCache();
    m_document->loadFromDelta(body);
    // The empty and plain-text forms of a body load with the history kept.
    document()->clearUndoRedoStacks();
    m_wordCounter->recountAll();

    setReadOnly(false);
    setPlaceholderText(tr("Start typing..."));
    m_saved = true;
    setTextCursor(QTextCursor(document()));
    m_loading = false;
    if (longBody)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUpdatesEnabled(true);

    emit savedStateChanged(true);
    emit wordCountChanged(wordCount());
    emitFormatState();
}

void NoteEditor::clearNote()
{
    m_loading = true;
    m_noteId.clear();
    m_autosaveTimer->stop();
    document()->clear();

    setReadOnly(true);
    setPlaceholderText(tr("Select a note or press Ctrl+N to create one"));
    m_saved = true;
    m_loading = false;
    emit savedStateChanged(true);
    emit wordCountChanged(0);
}

QString NoteEditor::saveToDelta() const
{
    return m_document->toDeltaString();
}

bool NoteEditor::isModified() const
{
    return !m_saved;
}

QString NoteEditor::noteId() const
{
    return m_noteId;
}

int NoteEditor::wordCount() const
{
    return m_wordCounter->count();
}

void NoteEditor::setAttachmentRepository(AttachmentRepository *repository)
{
    if (!repository)
        return;
    m_repository = repository;
    m_files->setRepository(repository);
    // A later repository serves the editor's own use; the renderer keeps the first.
    if (!m_renderer)
        m_renderer = new AttachmentRenderer(repository, this);
    document()->documentLayout()->registerHandler(DeltaObjectType::AttachmentObject, m_renderer);
    setAcceptDrops(true);
}

void NoteEditor::invalidateAttachmentCache()
{
    if (m_renderer)
        m_renderer->clearCache();
    // Marking the content dirty lays the objects out again; it is no edit.
    const bool wasLoading = m_loading;
    m_loading = true;
    document()->markContentsDirty(0, document()->characterCount());
    m_loading = wasLoading;
    viewport()->update();
}

QTextCharFormat NoteEditor::currentFormat() const
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QTextCursor first(document());
        first.setPosition(cursor.selectionStart() + 1);
        return first.charFormat();
    }
    return cursor.charFormat();
}

bool NoteEditor::currentBold() const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    const int level = block.blockFormat().intProperty(DeltaFormatProperty::HeadingLevel);
    const QTextCharFormat format = currentFormat();
    if (level >= 1 && level <= 6 && EditorTheme::headingMetrics(level).weight >= QFont::Bold)
        return format.boolProperty(DeltaFormatProperty::ExplicitBold);
    return format.fontWeight() >= QFont::Bold;
}

void NoteEditor::emitFormatState()
{
    const QTextCharFormat format = currentFormat();
    const QTextCursor cursor = textCursor();
    const QTextBlockFormat block = cursor.blockFormat();

    const bool bold = currentBold();
    const bool italic = format.fontItalic();
    // Links are drawn underlined but do not report underline.
    const bool underline = format.fontUnderline() && !format.isAnchor();
    const bool strike = format.fontStrikeOut();
    const bool code = format.fontFixedPitch();
    const int heading = block.intProperty(DeltaFormatProperty::HeadingLevel);
    const QString listType = block.stringProperty(DeltaFormatProperty::ListType);
    const bool codeBlock = block.hasProperty(DeltaFormatProperty::CodeBlock);
    const bool blockquote = block.boolProperty(DeltaFormatProperty::Blockquote);
    const bool inTable = cursor.currentTable() != nullptr;

    emit formatStateChanged(bold, italic, underline, strike, code, heading, listType, codeBlock,
                            blockquote, inTable, block.alignment());
    emit cursorFormatChanged();
}

void NoteEditor::onContentsChanged()
{
    if (m_loading || m_noteId.isEmpty())
        return;
    m_saved = false;
    emit savedStateChanged(false);
    m_autosaveTimer->start();
    emit wordCountChanged(wordCount());
}

void NoteEditor::onAutosaveTimeout()
{
    // The owner saves in its handler, while isModified() still says true.
    emit noteModified();
    m_saved = true;
    emit savedStateChanged(true);
}

void NoteEditor::onCursorPositionChanged()
{
    if (m_loading)
        return;
    leaveLinkAtCaret();
    emitFormatState();
}
