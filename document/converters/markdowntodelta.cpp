// SPDX-License-Identifier: MIT
// Markdown read into note bodies: the blocks and inline content of MarkdownBlocks and
// MarkdownInlines become the lines and runs of a body.
#include "document/converters/htmltodelta.h"

#include "document/converters/markdownblocks.h"
#include "document/converters/markdowninlines.h"
#include "document/deltaembed.h"
#include "document/deltaserializer.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace MarkdownBlocks;
using MarkdownInlines::Run;

namespace {

const QLatin1String InsertKey("insert");
const QLatin1String AttributesKey("attributes");
const QLatin1String ListKey("list");
const QChar LineSeparator(QChar::LineSeparator);

QJsonObject inlineAttributes(const Run &run)
{
    QJsonObject attributes;
    const auto set = [&](int flag, QLatin1String key) {
        if (run.attributes & flag)
            attributes.insert(key, true);
    };
    set(MarkdownInlines::Bold, QLatin1String("bold"));
    set(MarkdownInlines::Italic, QLatin1String("italic"));
    set(MarkdownInlines::Underline, QLatin1String("underline"));
    set(MarkdownInlines::Strike, QLatin1String("strike"));
    set(MarkdownInlines::Code, QLatin1String("code"));
    if (!run.link.isEmpty())
        attributes.insert(QLatin1String("link"), run.link);
    return attributes;
}

/// A run of a line's text. A line end inside it (from a tag or a character reference
/// that spans lines) is a space, as a browser shows it: in a body it would end the line.
QJsonObject textOp(QString text, const QJsonObject &attributes = QJsonObject())
{
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    QJsonObject op{{InsertKey, text}};
    if (!attributes.isEmpty())
        op.insert(AttributesKey, attributes);
    return op;
}

/// A task list item's first paragraph begins with "[ ]" or "[x]" and white space.
QString taskState(QStringView text)
{
    if (text.size() < 3 || text.at(0) != u'[' || text.at(2) != u']' ||
        (text.size() > 3 && text.at(3) != u' ' && text.at(3) != u'\t' && text.at(3) != u'\n')) {
        return QString();
    }
    if (text.at(1) == u' ')
        return QStringLiteral("unchecked");
    if (text.at(1) == u'x' || text.at(1) == u'X')
        return QStringLiteral("checked");
    return QString();
}

/**
 * Writes the blocks of a Markdown document as body lines. A quote marks every line inside
 * it; a list item's kind goes to the first line its content makes (the body keeps no
 * nesting depth, and the further paragraphs of an item are lines of their own).
 */
class BodyBuilder
{
public:
    explicit BodyBuilder(const Document &document) : m_document(document) {}

    QJsonArray build()
    {
        writeBlock(0, false);
        return m_ops;
    }

private:
    const Block &block(int index) const { return m_document.blocks[size_t(index)]; }

    void writeChildren(int index, bool quoted)
    {
        for (int child = block(index).firstChild; child >= 0; child = block(child).next)
            writeBlock(child, quoted);
    }

    void writeBlock(int index, bool quoted);
    void writeCode(const Block &code, bool quoted);
    void writeHtml(const Block &html, bool quoted);
    void writeTable(const Block &table);
    void writeRuns(const QList<Run> &runs);
    QList<Run> runsOf(QStringView text) const
    {
        return MarkdownInlines::parse(text.trimmed(), m_document.references);
    }
    QJsonArray cellOps(const QString &cell, bool header) const;

    /// Ends the line with its attributes, the quote's and the waiting list item's.
    void endLine(QJsonObject attributes, bool quoted)
    {
        if (quoted)
            attributes.insert(QLatin1String("blockquote"), true);
        if (!m_pendingList.isEmpty() && !attributes.contains(ListKey))
            attributes.insert(ListKey, m_pendingList);
        m_pendingList.clear();
        QJsonObject op{{InsertKey, QStringLiteral("\n")}};
        if (!attributes.isEmpty())
            op.insert(AttributesKey, attributes);
        m_ops.append(op);
    }

    const Document &m_document;
    QJsonArray m_ops;
    /// The list kind of an item whose first line is still to come.
    QString m_pendingList;
};

void BodyBuilder::writeBlock(int index, bool quoted)
{
    const Block &current = block(index);
    switch (current.kind) {
    case Kind::Document:
    case Kind::List:
        writeChildren(index, quoted);
        break;
    case Kind::Quote:
        writeChildren(index, true);
        break;
    case Kind::Item:
        m_pendingList = current.list.ordered ? QStringLiteral("ordered") : QStringLiteral("bullet");
        writeChildren(index, quoted);
        // An empty item is an empty line of the list.
        if (!m_pendingList.isEmpty())
            endLine(QJsonObject(), quoted);
        break;
    case Kind::Paragraph: {
        if (current.removed)
            break;
        QStringView text = QStringView(current.content).trimmed();
        QJsonObject attributes;
        if (!m_pendingList.isEmpty()) {
            const QString task = taskState(text);
            if (!task.isEmpty()) {
                attributes.insert(ListKey, task);
                text = text.mid(3).trimmed();
            }
        }
        writeRuns(runsOf(text));
        endLine(attributes, quoted);
        break;
    }
    case Kind::Heading:
        writeRuns(runsOf(current.content));
        endLine(QJsonObject{{QLatin1String("header"), current.level}}, quoted);
        break;
    case Kind::ThematicBreak:
        m_ops.append(QJsonObject{
            {InsertKey, QJsonObject{{DeltaEmbed::DividerKey, DeltaEmbed::DividerValue}}}});
        endLine(QJsonObject(), quoted);
        break;
    case Kind::CodeBlock:
        writeCode(current, quoted);
        break;
    case Kind::HtmlBlock:
        writeHtml(current, quoted);
        break;
    case Kind::Table:
        writeTable(current);
        break;
    }
}

void BodyBuilder::writeCode(const Block &code, bool quoted)
{
    const QJsonValue language = code.info.isEmpty() ? QJsonValue(true) : QJsonValue(code.info);
    QStringView content(code.content);
    if (content.endsWith(u'\n'))
        content.chop(1);
    // Every line of the code is a line of the note, an empty block one empty line.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = content.indexOf(u'\n', start);
        const QStringView line = content.mid(start, end < 0 ? -1 : end - start);
        if (!line.isEmpty())
            m_ops.append(textOp(line.toString()));
        endLine(QJsonObject{{QLatin1String("code-block"), language}}, quoted);
        if (end < 0)
            break;
        start = end + 1;
    }
}

void BodyBuilder::writeHtml(const Block &html, bool quoted)
{
    // A block that is a single tag, such as an image with its size, is read like the
    // text of a paragraph; the others are HTML, read by the HTML reader.
    if (html.htmlType == 7) {
        const QList<Run> runs = runsOf(html.content);
        // A tag that only formats what follows it, alone on its line, makes no line.
        if (runs.isEmpty() && m_pendingList.isEmpty())
            return;
        writeRuns(runs);
        endLine(QJsonObject(), quoted);
        return;
    }
    bool tableLine = false;
    for (const QJsonValue &value : HtmlToDelta::convertHtmlBlock(html.content)) {
        const QJsonObject op = value.toObject();
        if (op.value(InsertKey) != QJsonValue(QStringLiteral("\n"))) {
            tableLine = op.value(InsertKey).toObject().contains(DeltaEmbed::TableKey);
            m_ops.append(op);
            continue;
        }
        if (tableLine) {
            m_ops.append(op);
            m_pendingList.clear();
        } else {
            endLine(op.value(AttributesKey).toObject(), quoted);
        }
        tableLine = false;
    }
}

void BodyBuilder::writeTable(const Block &table)
{
    QJsonArray rows;
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const QStringList &cells = table.rows.at(r);
        QJsonArray row;
        for (int c = 0; c < table.columns; ++c)
            row.append(cellOps(c < cells.size() ? cells.at(c) : QString(), r == 0));
        rows.append(row);
    }
    const QJsonObject tableObject{{QLatin1String("cells"), rows},
                                  {QLatin1String("hasHeader"), true}};
    m_ops.append(QJsonObject{
        {InsertKey, QJsonObject{{DeltaEmbed::TableKey,
                                 DeltaSerializer::toJsonText(QJsonDocument(tableObject))}}}});
    // A table's line holds nothing else: neither a quote nor a list item.
    m_pendingList.clear();
    m_ops.append(QJsonObject{{InsertKey, QStringLiteral("\n")}});
}

QJsonArray BodyBuilder::cellOps(const QString &cell, bool header) const
{
    // A pipe escaped for the table is a pipe of the cell, in code too.
    QString text = cell;
    text.replace(QLatin1String("\\|"), QLatin1String("|"));
    // A line break in a cell (written "<br>") parts two paragraphs of the cell; header
    // cells are bold, as the editor shows them.
    QJsonArray ops;
    for (Run run : runsOf(text)) {
        if (run.isImage())
            continue;
        if (header)
            run.attributes |= MarkdownInlines::Bold;
        const QJsonObject attributes = inlineAttributes(run);
        const QStringList pieces = run.text.split(LineSeparator);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                ops.append(QJsonObject{{InsertKey, QStringLiteral("\n")}});
            if (!pieces.at(i).isEmpty())
                ops.append(textOp(pieces.at(i), attributes));
        }
    }
    return ops;
}

void BodyBuilder::writeRuns(const QList<Run> &runs)
{
    for (const Run &run : runs) {
        if (!run.isImage()) {
            m_ops.append(textOp(run.text, inlineAttributes(run)));
            continue;
        }
        if (run.image.isEmpty())
            continue;
        const QLatin1String key = DeltaEmbed::isAttachmentAddress(run.image)
                                      ? DeltaEmbed::AttachmentKey
                                      : DeltaEmbed::ImageKey;
        m_ops.append(QJsonObject{{InsertKey, QJsonObject{{key, run.image}}}});
    }
}

} // namespace

QJsonArray HtmlToDelta::fromMarkdown(const QString &markdown)
{
    const QJsonArray ops = BodyBuilder(MarkdownBlocks::parse(markdown)).build();
    return ops.isEmpty() ? QJsonArray{QJsonObject{{InsertKey, QStringLiteral("\n")}}} : ops;
}
