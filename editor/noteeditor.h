// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QHelpEvent;
class QMenu;
class QMimeData;
class QTextBlock;
class QTextBlockFormat;
class QTextCursor;
class QTextTable;
class QTextTableCell;
class QTimer;
class QUrl;
QT_END_NAMESPACE

class AttachmentFiles;
class AttachmentRenderer;
class AttachmentRepository;
class DeltaDocument;
class WordCounter;

/**
 * The rich-text editor in which one note body is edited: the main window and
 * the note window embed one each, the version-history dialog one read-only as
 * its preview.
 *
 * It holds a DeltaDocument whose text document is the widget's document,
 * loads a body given as Delta JSON (loadNote), hands it back (saveToDelta) and
 * tells its owner through signals when the note should be saved, whether
 * unsaved edits exist, how many words the note has and what formatting is
 * under the caret. It never touches the database: the owner reads the note,
 * calls loadNote, and on noteModified stores saveToDelta(). Storage is reached
 * only for attachment records and files, through the AttachmentRepository
 * handed to setAttachmentRepository.
 *
 * A read-only editor (no note loaded, the history preview, a shared note
 * without edit permission) changes nothing: every command, key rule, paste,
 * drop and context-menu action that would change the document does nothing.
 *
 * The sources are split by concern: noteeditor.cpp (core), and
 * noteeditorformatting.cpp, noteeditorkeys.cpp, noteeditorpaste.cpp,
 * noteeditorlinks.cpp, noteeditortables.cpp, noteeditorattachments.cpp and
 * noteeditorcontextmenu.cpp.
 */
class NoteEditor : public QTextEdit
{
    Q_OBJECT

public:
    /// A run of linked text: [start, end) in document positions, with its target.
    struct LinkSpan
    {
        int start = 0;
        int end = 0;
        QString href;
    };

    /// The answer of the Insert Table dialog.
    struct TableSpec
    {
        int rows = 3;
        int columns = 3;
        bool headerRow = true;
    };

    /// The answer of the link dialog: the text and the (trimmed) address.
    using LinkDialogResult = std::optional<QPair<QString, QString>>;

    /**
     * Asked before a link whose scheme is not http, https or mailto is handed
     * to the system; true opens it. Bodies come from other people through
     * sharing, so such an address is shown to the user first.
     */
    using LinkConfirmation = std::function<bool(const QUrl &url)>;

    /// The clipboard and drag format that carries a selection as note-body
    /// operations (a compact JSON array), so that it is pasted back whole.
    static const QString DeltaMimeType;
    /// Attachment objects name their attachment with this prefix and the id.
    static const QString AttachmentAddressPrefix;

    explicit NoteEditor(QWidget *parent = nullptr);
    ~NoteEditor() override;

    // --- Core -----------------------------------------------------------------

    /**
     * Shows a note given its id and body (Delta JSON). Without force, a call
     * for the shown id with the body the editor would save while no edit is
     * waiting does nothing. Makes the editor editable; owners that show a note
     * which cannot be edited call setReadOnly(true) afterwards.
     */
    void loadNote(const QString &id, const QString &body, bool force);
    /// Shows no note: read-only, empty, nothing waiting to be saved.
    void clearNote();
    /// The document as Delta JSON: what owners compare with the stored body and store.
    QString saveToDelta() const;
    /// An edit is waiting for the autosave tick.
    bool isModified() const;
    /// Empty while no note is shown.
    QString noteId() const;
    /// Maximal runs of characters that are not white space in the note's plain
    /// text; an object (attachment, divider) counts as a character.
    int wordCount() const;
    /// The repository is borrowed (owned by the application state). The first
    /// call creates the attachment renderer; null is ignored.
    void setAttachmentRepository(AttachmentRepository *repository);
    /// Forgets the drawn attachments and redraws them (after sync downloaded files).
    void invalidateAttachmentCache();
    /// The first selected character's format, or the caret's format.
    QTextCharFormat currentFormat() const;
    /**
     * Whether the first selected character, or the caret, is bold as the body
     * keeps it: in a heading whose own weight is bold only text marked bold is,
     * elsewhere any bold text.
     */
    bool currentBold() const;
    /// Emits formatStateChanged, then cursorFormatChanged, for the caret.
    void emitFormatState();
    /// The modification path: marks the note unsaved, restarts the autosave
    /// timer and reports the word count. Does nothing while loading or without a note.
    void onContentsChanged();

    // --- Formatting commands --------------------------------------------------

    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void toggleStrikethrough();
    void toggleInlineCode();
    /// Level 1 to 6 makes the selected blocks headings; 0 makes them paragraphs.
    void setHeading(int level);
    void toggleBulletList();
    void toggleOrderedList();
    void toggleCheckboxList();
    /// The selected blocks leave their lists when the first one already is of
    /// this type, otherwise they all become items of this type.
    void toggleListStyle(const QString &type);
    void toggleCodeBlock();
    void toggleBlockquote();
    void toggleBlockProperty(int property, const QVariant &value);
    void applyBlockProperty(int property, const QVariant &value);
    /// Changes the block format of every selected block in one undo step and
    /// gives the blocks' text `textFormat`, or the format their kind gives it.
    void reformatSelectedBlocks(const std::function<void(QTextBlockFormat &)> &change,
                                const std::optional<QTextCharFormat> &textFormat = std::nullopt);
    /// Sets the format as the block's character format and on all its text.
    void restyleBlock(const QTextBlock &block, const QTextCharFormat &format);
    void setBlockAlignment(Qt::Alignment alignment);
    /// A divider in its own line below the caret's line; the caret goes below it.
    void insertDivider();
    /// Merges the properties the callable sets into the selection, or into the
    /// typing format without one.
    void applyInlineFormat(const std::function<void(QTextCharFormat &)> &setProperties);

    // --- Links ----------------------------------------------------------------

    /// The link whose text fragment holds the position; a position on the
    /// boundary of two fragments belongs to the earlier one.
    std::optional<LinkSpan> linkSpanAt(int position) const;
    /// Opens http, https and mailto addresses (and addresses without a scheme,
    /// as https) at once; asks first for any other scheme.
    void openLink(const QString &href) const;
    void insertLink(const QString &url);
    void promptInsertLink();
    void editLinkSpan(const NoteEditor::LinkSpan &span);
    void removeLinkSpan(const NoteEditor::LinkSpan &span);
    /// The modal link dialog; empty on Cancel or when the address is blank.
    LinkDialogResult promptLinkDialog(const QString &title, const QString &text,
                                      const QString &address);
    /// Replaces the question asked before opening an unusual link (a message
    /// box by default); an empty function restores the default.
    void setLinkConfirmation(LinkConfirmation confirmation);

    // --- Tables ---------------------------------------------------------------

    /// The modal Insert Table dialog; empty on Cancel.
    static std::optional<TableSpec> promptForTableSpec(QWidget *parent);
    /// A table below the caret's line (or in place of an empty line); nothing
    /// inside a table.
    void insertTable(int rows, int columns, bool headerRow);
    bool cursorInTable() const;
    void insertRowAbove();
    void insertRowBelow();
    void insertColumnLeft();
    void insertColumnRight();
    void deleteCurrentRow();
    void deleteCurrentColumn();
    void deleteCurrentTable();

    // --- Attachments ----------------------------------------------------------

    /// Asks for a file and attaches it (needs a repository and a note).
    void promptInsertAttachment();
    /// Stores the file as an attachment of the note and inserts its object at
    /// the caret (after the table when the caret is in one). True on success.
    bool insertAttachmentFromPath(const QString &path);
    /// The attachment id under a viewport point; empty when none.
    QString attachmentIdAtViewportPos(const QPoint &point) const;
    /// Copies the attachment to the per-user temporary folder and hands it to
    /// the system's default application. True when handed over.
    bool openAttachmentWithSystemHandler(const QString &id, const QString &filename);
    /// Shows an image attachment in the image viewer; any other attachment, or
    /// an image that does not decode, goes to the system.
    void openAttachment(const QString &id, const QString &filename, bool isImage);
    /// Asks where to save a copy of the attachment, then writes it there.
    void saveAttachmentAs(const QString &id, const QString &filename);
    /// The attachments' files: storing, copying and opening them.
    AttachmentFiles *attachmentFiles() const { return m_files; }
    /// Puts a copy of the attachment file on the clipboard as a file URL.
    bool copyAttachmentToClipboard(const QString &id, const QString &filename);
    /**
     * Removes the attachment object at the document position when it is the
     * attachment named. The record and file stay: the same attachment may
     * still be shown elsewhere in the note, in a snapshot, or come back with
     * Undo; a note's files are deleted when the note is purged.
     */
    bool removeAttachmentObject(int position, const QString &id);

    // --- Paste and drop -------------------------------------------------------

    /// Inserts note-body operations at the caret as one undo step; a selection
    /// is replaced. Trailing empty lines are not pasted.
    void insertDeltaFragment(const QJsonArray &ops);

    // --- Context menu ---------------------------------------------------------

    /**
     * Puts the caret at the viewport point and builds the menu that a right
     * click there shows: the attachment, link or table menu, or the standard
     * one. The caller owns the menu.
     */
    QMenu *createContextMenu(const QPoint &viewportPoint);

signals:
    /// 1000 ms after the last content change of a loaded note: save it now.
    void noteModified();
    void savedStateChanged(bool saved);
    void wordCountChanged(int count);
    /// An attachment could not be added or saved; `message` says what and why.
    void attachmentFailed(const QString &title, const QString &message);
    /// A paste held only an image, which the text cannot take: it is added as an
    /// attachment file instead.
    void imagePasteRefused();
    /// Right after every formatStateChanged.
    void cursorFormatChanged();
    void formatStateChanged(bool bold, bool italic, bool underline, bool strike, bool code,
                            int heading, const QString &listType, bool codeBlock, bool blockquote,
                            bool inTable, Qt::Alignment alignment);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    /// An attachment object found under a point: its character and id.
    struct AttachmentHit
    {
        int position = -1;
        QString id;
    };

    void onAutosaveTimeout();
    void onCursorPositionChanged();
    bool canEdit() const { return !isReadOnly(); }

    // Keys
    bool handleListReturn(QKeyEvent *event);
    bool handleFirstItemBackspace(QKeyEvent *event);
    bool handleListBackspace(QKeyEvent *event);
    bool handleReturnSpacing(QKeyEvent *event);
    bool handleHeadingReturn(QKeyEvent *event);
    /// At either end of a link, what is typed next is plain text, not more of the link.
    void leaveLinkAtCaret();
    bool handleTableNavigation(QKeyEvent *event);
    bool handleControlShortcut(QKeyEvent *event);
    bool handleControlShiftShortcut(QKeyEvent *event);
    bool handleMoveBlock(QKeyEvent *event);
    void selectCurrentBlock();
    void deleteSelectionOrPreviousWord();
    void duplicateCurrentBlock();
    void deleteCurrentBlock();
    void moveCurrentBlock(int direction);
    bool openAttachmentFromDoubleClick(const QPoint &viewportPoint);
    void showToolTip(QHelpEvent *event);

    // Tables
    /// Runs a change of the caret's table and restores the header row's look,
    /// as one undo step.
    void
    changeCurrentTable(const std::function<void(QTextTable *, const QTextTableCell &)> &change);
    void removeEmptyLine(QTextCursor &cursor, const QTextBlockFormat &keptFormat);
    /// Gives the header row of the caret's table its look again (after text
    /// was put into one of its cells).
    void restyleHeaderRowAtCaret();

    // Paste
    void insertMimeData(const QMimeData *source);

    // Links
    bool confirmOpenLink(const QUrl &url) const;

    // Attachments
    std::optional<AttachmentHit> attachmentAtViewportPos(const QPoint &point) const;
    /// The operations with each attachment of another note replaced by a copy
    /// that belongs to this note (see AttachmentRepository::copyToNote).
    QJsonArray withOwnAttachments(const QJsonArray &ops);
    /// The id of this note's own attachment for attachment `id`: `id` itself
    /// when it belongs to this note or cannot be copied, else a new copy's.
    QString ownAttachmentId(const QString &id);

    // Context menu
    void addAttachmentActions(QMenu *menu, const QString &id, const QString &filename, bool isImage,
                              int position);
    void addLinkActions(QMenu *menu, const LinkSpan &span);
    void addTableActions(QMenu *menu);

    DeltaDocument *m_document = nullptr;
    AttachmentRenderer *m_renderer = nullptr;
    AttachmentFiles *m_files = nullptr;
    QPointer<AttachmentRepository> m_repository;
    QString m_noteId;
    /// Set while loadNote or clearNote replaces the content, so that the
    /// document's own change notifications are not taken for edits.
    bool m_loading = false;
    /// False while an edit is waiting for the autosave tick.
    bool m_saved = true;
    QTimer *m_autosaveTimer = nullptr;
    /// Started by a left double click: a press soon after and close by is a
    /// triple click, which selects the block.
    QElapsedTimer m_tripleClickTimer;
    QPoint m_doubleClickPoint;
    /// Keeps the word count up to date block by block as the document changes.
    WordCounter *m_wordCounter = nullptr;
    LinkConfirmation m_linkConfirmation;
};
