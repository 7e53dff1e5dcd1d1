// SPDX-License-Identifier: MIT
#pragma once

#include "document/converters/markdowncode.h"
#include "document/converters/markdowninlinetext.h"
#include "document/converters/markdownreader.h"
#include "document/converters/markdowntable.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <md4c.h>

#include <array>
#include <vector>

namespace MarkdownReader {

/// CommonMark with GitHub's tables, strike-through, task items and bare web and e-mail
/// addresses.
inline constexpr unsigned ReaderFlags =
    MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_PERMISSIVEAUTOLINKS;

inline const QLatin1String InsertKey("insert");
inline const QLatin1String AttributesKey("attributes");

/// md4c's md_parse, or a stand-in for it.
using ParseFunction = int (*)(const MD_CHAR *, MD_SIZE, const MD_PARSER *, void *);

/**
 * The body of a Markdown text as read by `parse`. When it fails (md4c runs out of memory),
 * `*ok` is false and the body holds every line of the text as a plain line: never the part
 * read before the failure, taken for the whole.
 */
QJsonArray readBody(const QString &markdown, bool *ok, ParseFunction parse = md_parse);

/// A run of a line's text. A line end inside it (from a tag that spans lines) is a space,
/// as a browser shows it: in a body it would end the line.
QJsonObject textOp(QString text, const QJsonObject &attributes = QJsonObject());
/// The inline attributes of a run of text.
QJsonObject inlineAttributes(const Run &run);

/**
 * Turns md4c's report into the lines of a body as it goes. Text of paragraphs, headings
 * and cells is gathered until its block ends; then its HTML tags are matched and it
 * becomes runs. With a record, every line is also kept as read, for a writer to check what
 * it wrote.
 */
class Builder
{
public:
    explicit Builder(QList<Line> *record = nullptr, ParseFunction parse = md_parse)
        : m_record(record), m_parse(parse)
    {}

    /// Reads the text; false when md4c failed, and then the lines are not all there.
    bool parse(const QByteArray &markdown, unsigned flags);
    QJsonArray ops() const { return m_ops; }

private:
    void enterBlock(MD_BLOCKTYPE type, void *detail);
    void leaveBlock(MD_BLOCKTYPE type, void *detail);
    void enterSpan(MD_SPANTYPE type, void *detail);
    void leaveSpan(MD_SPANTYPE type);
    void addText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size);

    /// The Markdown formatting of the text now read (Attribute flags).
    int spanAttributes() const;
    QString currentLink() const { return m_links.empty() ? QString() : m_links.back(); }
    QList<Run> takeRuns();
    void writeRuns(const QList<Run> &runs);
    void writeCode(const QString &language);
    void writeHtml();
    void endLine(QJsonObject attributes, const QList<Run> &runs = QList<Run>());

    bool quoted() const { return m_quoteDepth > 0; }
    void startItemText();
    void endItemText();
    void writeParagraph();

    QList<Line> *m_record;
    ParseFunction m_parse;
    /// Reading an HTML block's text again failed.
    bool m_failed = false;
    QJsonArray m_ops;

    int m_quoteDepth = 0;
    /// The blocks open, innermost last.
    std::vector<MD_BLOCKTYPE> m_blocks;
    /// The text of a tight list's item is not a paragraph of its own: it is gathered
    /// while it comes directly inside the item.
    bool m_inItemText = false;
    /// The kinds of the open lists, innermost last.
    std::vector<bool> m_listOrdered;
    /// The list kind of an item whose first line is still to come.
    QString m_pendingList;

    /// Inside a paragraph, heading or cell: its text.
    bool m_inText = false;
    InlineText m_text;
    std::array<int, 5> m_spanDepth{}; ///< emphasis, strong, strike, code and image spans open
    std::vector<QString> m_links;     ///< the targets of the links open
    bool m_inCell = false;
    bool m_headerRow = false;
    TableReader m_table;

    /// The text being read, which the pieces md4c reports point into.
    const char *m_sourceBegin = nullptr;
    const char *m_sourceEnd = nullptr;

    CodeBlock m_code;
    bool m_inCode = false;
    QString m_html;
    bool m_inHtml = false;
    /// Reading an HTML block's text with tags: a paragraph of nothing but tags makes no line.
    bool m_readingTagText = false;
};

} // namespace MarkdownReader
