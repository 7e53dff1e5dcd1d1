// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

QT_BEGIN_NAMESPACE
class QJsonValue;
class QTextCursor;
class QTextDocument;
class QTextTable;
class QTextTableCell;
class QTextTableFormat;
QT_END_NAMESPACE

class EmbedChipRenderer;

/**
 * The rich-text document that the note editor shows and edits: built from a
 * note body (Delta JSON) and given back as a body through DeltaSerializer.
 *
 * Its static list and table operations are also the editor's own way of
 * making lists and inserting tables, so a list or table made by a command and
 * one read from a body are the same thing.
 *
 * Embeds this program does not model are kept as read and drawn as small
 * chips naming them; the handler for those chips is registered on the owned
 * document's layout here, so every view of the document draws them.
 */
class DeltaDocument : public QObject
{
    Q_OBJECT

public:
    explicit DeltaDocument(QObject *parent = nullptr);
    ~DeltaDocument() override;

    /// Owned by this object; never replace it.
    QTextDocument *textDocument() const { return m_document; }

    /**
     * Replaces the content with a stored body text. An empty text gives an
     * empty document; a text that is not a Delta JSON array is shown as plain
     * text, so that it is kept and, once edited, saved as Delta JSON.
     */
    void loadFromDelta(const QString &body);
    /// Replaces the content with the operations of an array; afterwards the
    /// undo and redo history is empty. Emits no contentsChanged for the build.
    void loadFromDelta(const QJsonArray &ops);

    /// The document as body operations (DeltaSerializer::serialize()).
    QJsonArray toDelta() const;
    /// The body the editor saves: toDelta() as compact text.
    QString toDeltaString() const;
    QString toPlainText() const;

    /// The block format of a line's attributes, styled by the editor theme.
    static QTextBlockFormat buildBlockFormat(const QJsonObject &attributes);
    /// The character format of a run's inline attributes.
    static QTextCharFormat buildCharFormat(const QJsonObject &attributes);
    /**
     * Inserts text that holds no line feed at the cursor, keeping every
     * character as a character of its line: those the document would take for
     * a block or frame boundary, or an object, are each held by an object
     * character that carries it in DeltaFormatProperty::LiteralText.
     */
    static void insertLineText(QTextCursor &cursor, const QString &text,
                               const QTextCharFormat &format);

    /**
     * The most cells the tables of one body may have together to be built as
     * tables: the text layout of a table grows with its cells, and beyond
     * this a body would take more than a second to show. A table past it is
     * kept as its text (a TableObject, drawn as a chip) and written back
     * unchanged.
     */
    static constexpr qint64 MaximumTableCells = 5000;
    /**
     * The most items one Qt list holds. Adding an item to a list costs time
     * that grows with the list's length, so a long run of items of one kind
     * is made of several lists, drawn alike. A numbered list counts again
     * from 1 in each, so it gets longer ones.
     */
    static constexpr int MaximumListItems = 200;
    static constexpr int MaximumNumberedListItems = 1000;

    /**
     * Builds a table from the JSON text of a "table" embed at the cursor and
     * leaves the cursor just after it. Returns the table, or null when the
     * text gives none (not a JSON object, no rows or no columns, more than
     * maximumCells cells), in which case nothing is inserted.
     * embedAttributes are the attributes of the embed operation, kept on the
     * table to be written back.
     */
    static QTextTable *insertNativeTable(QTextCursor &cursor, const QString &tableJson,
                                         const QJsonObject &embedAttributes = QJsonObject(),
                                         qint64 maximumCells = MaximumTableCells);
    /// Fills one empty table cell with the content of a table text's cell.
    static void applyCellOps(const QTextTableCell &cell, const QJsonValue &content, bool isHeader);
    /**
     * Inserts a rows × columns table at the cursor. The paragraphs that the
     * insertion creates right before and after the table get
     * DeltaFormatProperty::TableFramingMarker, so that they stay out of the
     * body while empty.
     */
    static QTextTable *insertTableWithFramingMarkers(QTextCursor &cursor, int rows, int columns,
                                                     const QTextTableFormat &format);
    /**
     * Gives a table's cells the look its header flag means, as a table read
     * from a body has: the cells of the first row of a table with a header row
     * have the header background and bold text (a header cell's text is read
     * back bold whatever it says), the other cells no background. Changes
     * only what differs; after rows or columns were added or removed, or text
     * was put into a header cell.
     */
    static void applyHeaderRowStyle(QTextTable *table);
    /// The same for one cell of the table, after an edit that stays inside it.
    static void applyHeaderCellStyle(QTextTable *table, QTextTableCell cell);
    /// Makes the cursor's block a list item of the type ("bullet", "ordered",
    /// "checked", "unchecked" or another text), or no list item for an empty type.
    static void applyListStyleToBlock(QTextCursor &cursor, const QString &listType);

signals:
    void contentsChanged();

private:
    void applyDeltaToDocument(const QJsonArray &ops);

    QTextDocument *m_document = nullptr;
    EmbedChipRenderer *m_chipRenderer = nullptr;
};
