// SPDX-License-Identifier: MIT
#include "document/converters/htmltodelta.h"

#include "document/converters/htmlnesting.h"
#include "document/deltaembed.h"
#include "document/deltaserializer.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace {

const QLatin1String InsertKey("insert");
const QLatin1String AttributesKey("attributes");
const QChar ObjectReplacement(QChar::ObjectReplacementCharacter);

QJsonObject lineOp(const QJsonObject &attributes = QJsonObject())
{
    QJsonObject op;
    op.insert(InsertKey, QStringLiteral("\n"));
    if (!attributes.isEmpty())
        op.insert(AttributesKey, attributes);
    return op;
}

QJsonArray singleLineBody()
{
    return QJsonArray{lineOp()};
}

/**
 * Where the next of one string lies at or after a position, for positions that only grow:
 * each part of the text is searched once, however many times it is asked for.
 */
class ForwardFinder
{
public:
    ForwardFinder(QStringView text, QStringView needle) : m_text(text), m_needle(needle) {}

    /// The first place of the string at or after `from`, case-insensitively; -1 for none.
    qsizetype next(qsizetype from)
    {
        if (m_found == NotSearched || (m_found >= 0 && m_found < from))
            m_found = m_text.indexOf(m_needle, from, Qt::CaseInsensitive);
        return m_found;
    }

private:
    static constexpr qsizetype NotSearched = -2;

    QStringView m_text;
    QStringView m_needle;
    qsizetype m_found = NotSearched; ///< the last answer; -1 stays right for every later position
};

} // namespace

QString HtmlToDelta::stripHiddenElements(const QString &html)
{
    // An element of these names goes from its opening tag (the name, anything but ">",
    // then ">") to the nearest closing tag of the same name, in any letter case, also across
    // lines; an opening tag with no such closing tag after it is left for the HTML reader.
    // Every text is looked at once: the nearest ">" and the nearest closing tag of each name
    // are only ever looked for further on, so an opening tag that is never closed costs no
    // second pass over the rest of the text.
    static const QString names[] = {
        QStringLiteral("script"), QStringLiteral("style"),    QStringLiteral("nav"),
        QStringLiteral("header"), QStringLiteral("footer"),   QStringLiteral("aside"),
        QStringLiteral("iframe"), QStringLiteral("noscript"),
    };
    constexpr int NameCount = int(std::size(names));
    static const std::array<QString, NameCount> closingTags = [] {
        std::array<QString, NameCount> tags;
        for (int i = 0; i < NameCount; ++i)
            tags[i] = QLatin1String("</") + names[i] + QLatin1Char('>');
        return tags;
    }();

    const QStringView text(html);
    ForwardFinder tagEnd(text, u">");
    std::vector<ForwardFinder> closing;
    closing.reserve(NameCount);
    for (const QString &tag : closingTags)
        closing.emplace_back(text, tag);

    QString stripped;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (qsizetype open = text.indexOf(QLatin1Char('<'), from); open >= 0;
         open = text.indexOf(QLatin1Char('<'), from)) {
        from = open + 1;
        int name = 0;
        while (name < NameCount &&
               text.mid(open + 1, names[name].size()).compare(names[name], Qt::CaseInsensitive))
            ++name;
        if (name == NameCount)
            continue;
        const qsizetype end = tagEnd.next(open + 1 + names[name].size());
        if (end < 0)
            break; // no opening tag further on is finished either
        const qsizetype close = closing[name].next(end + 1);
        if (close < 0)
            continue;
        stripped += text.mid(copied, open - copied);
        copied = from = close + closingTags[name].size();
    }
    if (copied == 0)
        return html;
    stripped += text.mid(copied);
    return stripped;
}

namespace {

// ---------------------------------------------------------------------------
// Markdown preparation

/// Drops a leading front-matter block: a first line "---", the lines up to the
/// next line "---", and that line. Qt 6.4's Markdown reader would show it as a
/// rule and a heading.
QString stripFrontMatter(const QString &markdown)
{
    static const QRegularExpression frontMatter(
        QStringLiteral("\\A\\x{FEFF}?---[ \\t]*\\r?\\n(?:.*?\\n)?\?---[ \\t]*(?:\\r?\\n|\\z)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = frontMatter.match(markdown);
    return match.hasMatch() ? markdown.mid(match.capturedEnd()) : markdown;
}

/// The pattern of a Markdown code span: a run of backticks, the shortest text, and a run of
/// the same length. Put first in a pattern of its own, as group 1, it keeps the spans from
/// being rewritten.
const QLatin1String CodeSpanPattern("(?<!`)(`+)(?!`).*?(?<!`)\\1(?!`)");

/**
 * Every match of `pattern` in the prose of a Markdown text replaced by what
 * `replace` makes of it, code spans left as they are: `pattern` begins with
 * CodeSpanPattern, and its matches of that alternative are kept.
 */
template<typename Replace>
QString rewriteOutsideCodeSpans(const QString &prose, const QRegularExpression &pattern,
                                Replace replace)
{
    QString result;
    qsizetype copied = 0;
    for (auto it = pattern.globalMatch(prose); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength(1) > 0)
            continue; // a code span: stays as written
        result += QStringView(prose).mid(copied, match.capturedStart() - copied);
        result += replace(match);
        copied = match.capturedEnd();
    }
    if (copied == 0)
        return prose;
    result += QStringView(prose).mid(copied);
    return result;
}

/**
 * Reads a Markdown text line by line and tells which lines are code: the lines of fenced
 * code blocks (their fences included), and indented lines (four spaces or a tab), of which
 * it also tells those that continue a paragraph or a list item instead of being an
 * indented code block.
 */
class MarkdownLines
{
public:
    explicit MarkdownLines(const QString &markdown) : m_text(markdown) {}

    /// Moves to the next line; false at the end of the text.
    bool next()
    {
        if (m_start >= m_text.size())
            return false;
        qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_start);
        end = end < 0 ? m_text.size() : end + 1;
        m_line = m_text.mid(m_start, end - m_start);
        m_start = end;
        classify();
        return true;
    }

    /// The line with its line end.
    const QString &line() const { return m_line; }
    /// A line of a fenced code block, the fences included.
    bool isFenced() const { return m_fenced; }
    /// Indented by four spaces or a tab.
    bool isIndented() const { return m_indented; }
    /// Indented and part of an indented code block: not continuing a paragraph or a
    /// list item.
    bool isIndentedCode() const { return m_indentedCode; }

private:
    void classify()
    {
        static const QRegularExpression fenceOpen(QStringLiteral("^ {0,3}(`{3,}|~{3,})"));
        static const QRegularExpression listItem(
            QStringLiteral("^ {0,3}(?:[-*+]|[0-9]{1,9}[.)])(?:[ \\t]|\\r?\\n|$)"));
        static const QRegularExpression heading(
            QStringLiteral("^ {0,3}#{1,6}(?:[ \\t]|\\r?\\n|$)"));

        m_indented = m_indentedCode = false;
        if (m_fenceLength > 0) {
            m_fenced = true;
            const QString trimmed = m_line.trimmed();
            const qsizetype indent = m_line.indexOf(m_fenceChar);
            if (indent >= 0 && indent <= 3 && trimmed.size() >= m_fenceLength &&
                trimmed.count(m_fenceChar) == trimmed.size()) {
                m_fenceLength = 0;
                m_blockMayFollow = true;
            }
            return;
        }
        const QRegularExpressionMatch fence = fenceOpen.match(m_line);
        if (fence.hasMatch()) {
            m_fenced = true;
            m_fenceChar = fence.captured(1).at(0);
            m_fenceLength = fence.capturedLength(1);
            m_inIndentedCode = false;
            return;
        }
        m_fenced = false;
        m_indented =
            m_line.startsWith(QLatin1String("    ")) || m_line.startsWith(QLatin1Char('\t'));
        if (m_line.trimmed().isEmpty()) {
            m_blockMayFollow = true;
            return;
        }
        if (m_indented) {
            // Indented code cannot break into a paragraph, and inside a list item an
            // indented line is the item's own text.
            m_inIndentedCode = !m_inList && (m_inIndentedCode || m_blockMayFollow);
            m_indentedCode = m_inIndentedCode;
            m_blockMayFollow = false;
            return;
        }
        m_inIndentedCode = false;
        // A list goes on through its items, their indented lines and lines that run on
        // from an item's text; an ordinary line after a blank line ends it.
        m_inList = listItem.match(m_line).hasMatch() || (m_inList && !m_blockMayFollow);
        m_blockMayFollow = heading.match(m_line).hasMatch();
    }

    const QString &m_text;
    qsizetype m_start = 0;
    QString m_line;
    bool m_fenced = false;
    bool m_indented = false;
    bool m_indentedCode = false;
    QChar m_fenceChar;
    qsizetype m_fenceLength = 0; ///< the open fence's length; 0 outside fenced code
    bool m_inIndentedCode = false;
    bool m_inList = false;
    /// After a blank line, a heading or a fence (and at the start): an indented line
    /// begins code here.
    bool m_blockMayFollow = true;
};

/**
 * The Markdown text with `rewrite` applied to its prose, a run of lines at a
 * time, so that a code span may cross a line end; the lines for which `isCode`
 * holds keep their text.
 */
template<typename IsCode, typename Rewrite>
QString rewriteMarkdownProse(const QString &markdown, IsCode isCode, Rewrite rewrite)
{
    QString result;
    QString prose;
    MarkdownLines lines(markdown);
    while (lines.next()) {
        if (isCode(lines)) {
            result += rewrite(prose);
            prose.clear();
            result += lines.line();
        } else {
            prose += lines.line();
        }
    }
    result += rewrite(prose);
    return result;
}

/**
 * Markdown may hold HTML, which Qt's Markdown reader hands to its HTML reader,
 * so <del> and <strike> need the same rewrite as in HTML — but only where they
 * are HTML: fenced code blocks, indented lines (code, or continuation lines
 * that are left alone to be safe) and code spans keep their text.
 */
QString rewriteStrikeTagsInMarkdown(const QString &markdown)
{
    if (!markdown.contains(QLatin1String("<del"), Qt::CaseInsensitive) &&
        !markdown.contains(QLatin1String("<strike"), Qt::CaseInsensitive)) {
        return markdown;
    }
    static const QRegularExpression strikeTag(
        QString(CodeSpanPattern) + QLatin1String("|<(/?)(?:del|strike)(?=[\\s/>])([^>]*)>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return rewriteMarkdownProse(
        markdown, [](const MarkdownLines &line) { return line.isFenced() || line.isIndented(); },
        [](const QString &prose) {
            return rewriteOutsideCodeSpans(
                prose, strikeTag, [](const QRegularExpressionMatch &tag) {
                    return QLatin1Char('<') + tag.captured(2) + QLatin1Char('s') + tag.captured(3) +
                           QLatin1Char('>');
                });
        });
}

/**
 * Qt 6.4's Markdown reader drops an image whose alt text is empty ("![](a.png)",
 * as Joplin writes its attachments): it inserts an image only with its alt text.
 * Such images get the alt text "image", which the note body does not keep, so
 * that they are read. Code spans, fenced code and indented code keep their text,
 * and so does an escaped "\![]".
 */
QString giveImagesAltText(const QString &markdown)
{
    if (!markdown.contains(QLatin1String("![]")))
        return markdown;
    // An image with empty alt text, inline "![](…)" or by reference "![][label]", after
    // an even number of backslashes.
    static const QRegularExpression emptyAlt(
        QString(CodeSpanPattern) +
            QLatin1String("|(?<!\\\\)((?:\\\\\\\\)*)!\\[\\](?=\\(|\\[[^\\]])"),
        QRegularExpression::DotMatchesEverythingOption);
    return rewriteMarkdownProse(
        markdown,
        [](const MarkdownLines &line) { return line.isFenced() || line.isIndentedCode(); },
        [](const QString &prose) {
            return rewriteOutsideCodeSpans(prose, emptyAlt,
                                           [](const QRegularExpressionMatch &image) {
                                               return image.captured(2) + QLatin1String("![image]");
                                           });
        });
}

// ---------------------------------------------------------------------------
// Document to operations

/// Whether the reader made the block part of a quote: Markdown quotes carry their level on
/// every paragraph, an HTML quote only on its first; the paragraphs after it keep the
/// quote's indent on both sides.
bool isQuoteBlock(const QTextBlockFormat &format)
{
    constexpr qreal QuoteIndent = 40;
    return format.intProperty(QTextFormat::BlockQuoteLevel) > 0 ||
           (format.leftMargin() >= QuoteIndent && format.rightMargin() >= QuoteIndent);
}

/// The line attributes of a block: its heading level, its list kind (a task-list item with
/// its tick), a code block line (with the language a fence names) and a quote.
QJsonObject lineAttributes(const QTextBlock &block)
{
    QJsonObject attributes;
    const QTextBlockFormat format = block.blockFormat();
    const int level = format.headingLevel();
    if (level >= 1 && level <= 6)
        attributes.insert(QLatin1String("header"), level);

    if (const QTextList *list = block.textList()) {
        switch (list->format().style()) {
        case QTextListFormat::ListDecimal:
        case QTextListFormat::ListLowerAlpha:
        case QTextListFormat::ListUpperAlpha:
        case QTextListFormat::ListLowerRoman:
        case QTextListFormat::ListUpperRoman:
            attributes.insert(QLatin1String("list"), QLatin1String("ordered"));
            break;
        case QTextListFormat::ListDisc:
        case QTextListFormat::ListCircle:
        case QTextListFormat::ListSquare:
            attributes.insert(QLatin1String("list"), QLatin1String("bullet"));
            break;
        default:
            break;
        }
        // The Markdown reader leaves a stray marker on blocks outside lists: only a list
        // item's marker is a tick.
        if (format.marker() == QTextBlockFormat::MarkerType::Checked)
            attributes.insert(QLatin1String("list"), QLatin1String("checked"));
        else if (format.marker() == QTextBlockFormat::MarkerType::Unchecked)
            attributes.insert(QLatin1String("list"), QLatin1String("unchecked"));
    }
    if (attributes.isEmpty()) {
        // <pre> makes lines that never wrap; a Markdown code block, fenced or indented,
        // names its fence and its language (empty when none is given).
        if (format.nonBreakableLines() || format.hasProperty(QTextFormat::BlockCodeFence) ||
            format.hasProperty(QTextFormat::BlockCodeLanguage)) {
            const QString language = format.stringProperty(QTextFormat::BlockCodeLanguage);
            attributes.insert(QLatin1String("code-block"),
                              language.isEmpty() ? QJsonValue(true) : QJsonValue(language));
        } else if (isQuoteBlock(format)) {
            attributes.insert(QLatin1String("blockquote"), true);
        }
    }
    return attributes;
}

void appendImageOps(QJsonArray &ops, const QTextFragment &fragment)
{
    const QString name = fragment.charFormat().toImageFormat().name();
    if (name.isEmpty())
        return;
    QJsonObject embed;
    if (name.startsWith(DeltaEmbed::AttachmentAddressPrefix))
        embed.insert(DeltaEmbed::AttachmentKey, name);
    else
        embed.insert(DeltaEmbed::ImageKey, name);
    // One object character per image; a fragment only holds several when
    // equal images stand side by side.
    const qsizetype count = std::max<qsizetype>(1, fragment.text().count(ObjectReplacement));
    for (qsizetype i = 0; i < count; ++i)
        ops.append(QJsonObject{{InsertKey, embed}});
}

void appendBlockOps(QJsonArray &ops, const QTextBlock &block)
{
    // A horizontal rule is an empty block of its own: a divider on its line.
    if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
        ops.append(QJsonObject{
            {InsertKey, QJsonObject{{DeltaEmbed::DividerKey, DeltaEmbed::DividerValue}}}});
        ops.append(lineOp());
        return;
    }
    const QJsonObject lineAttrs = lineAttributes(block);
    // The text of a code block line is code as a whole, not inline code.
    const bool codeLine = lineAttrs.contains(QLatin1String("code-block"));
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            appendImageOps(ops, fragment);
            continue;
        }
        QString text = fragment.text();
        text.remove(ObjectReplacement);
        if (text.isEmpty())
            continue;
        QJsonObject op;
        op.insert(InsertKey, text);
        // Qt's HTML reader sets none of the editor's own properties, so the runs
        // read as they would on an ordinary line of the editor.
        QJsonObject attributes = DeltaSerializer::charFormatToAttrs(format);
        if (codeLine)
            attributes.remove(QLatin1String("code"));
        if (!attributes.isEmpty())
            op.insert(AttributesKey, attributes);
        ops.append(op);
    }
    ops.append(lineOp(lineAttrs));
}

/// The outermost table a block lies in. A table inside a table cell is part
/// of that cell's text, so it must not be written a second time on its own.
const QTextTable *outermostTable(const QTextBlock &block)
{
    const QTextTable *outermost = nullptr;
    for (const QTextFrame *frame = QTextCursor(block).currentFrame(); frame;
         frame = frame->parentFrame()) {
        if (const auto *table = qobject_cast<const QTextTable *>(frame))
            outermost = table;
    }
    return outermost;
}

void appendTableOps(QJsonArray &ops, const QTextTable *table)
{
    // Imported tables always get a header row, whatever the HTML said.
    const QJsonObject embed{
        {DeltaEmbed::TableKey, DeltaSerializer::serializeTable(table, table->rows() > 0)}};
    ops.append(QJsonObject{{InsertKey, embed}});
    ops.append(lineOp());
}

/**
 * Whether the block is one of the empty paragraphs that the readers put around a table:
 * before a table that opens the document, and after every table. The table's own line
 * end stands for the one after it, and the one before holds no line of the note.
 */
bool isTableFraming(const QTextBlock &block)
{
    if (block.length() > 1 || !lineAttributes(block).isEmpty())
        return false;
    const QTextBlock previous = block.previous();
    if (previous.isValid())
        return outermostTable(previous) != nullptr;
    const QTextBlock next = block.next();
    return next.isValid() && outermostTable(next) != nullptr;
}

/// The operations of a document that Qt's HTML or Markdown reader filled.
QJsonArray documentOps(const QTextDocument &document)
{
    QJsonArray ops;
    QSet<const QTextTable *> writtenTables;
    for (QTextBlock block = document.begin(); block != document.end(); block = block.next()) {
        // A table becomes one embed at the place of its first cell; all its
        // cell blocks are consumed by it.
        if (const QTextTable *table = outermostTable(block)) {
            if (!writtenTables.contains(table)) {
                writtenTables.insert(table);
                appendTableOps(ops, table);
            }
            continue;
        }
        if (isTableFraming(block))
            continue;
        appendBlockOps(ops, block);
    }
    return ops.isEmpty() ? singleLineBody() : ops;
}

} // namespace

QJsonArray HtmlToDelta::convert(const QString &html)
{
    if (html.trimmed().isEmpty())
        return singleLineBody();

    QTextDocument document;
    // However deeply the text nests its elements, the reader takes it in reasonable time.
    document.setHtml(prepareForHtmlReader(HtmlNesting::limit(stripHiddenElements(html))));
    return documentOps(document);
}

QJsonArray HtmlToDelta::fromMarkdown(const QString &markdown)
{
    if (markdown.trimmed().isEmpty())
        return singleLineBody();

    const QString text = giveImagesAltText(rewriteStrikeTagsInMarkdown(stripFrontMatter(markdown)));
    if (text.trimmed().isEmpty())
        return singleLineBody();

    // The document is read as the Markdown reader built it: its HTML form would lose the
    // code blocks and quotes.
    QTextDocument document;
    document.setMarkdown(text, QTextDocument::MarkdownDialectGitHub);
    return documentOps(document);
}

QString HtmlToDelta::prepareForHtmlReader(const QString &html)
{
    static const QRegularExpression strikeTag(
        QStringLiteral("<(/?)(?:del|strike)(?=[\\s/>])([^>]*)>"),
        QRegularExpression::CaseInsensitiveOption);
    QString prepared = html;
    prepared.replace(strikeTag, QStringLiteral("<\\1s\\2>"));
    return prepared;
}
