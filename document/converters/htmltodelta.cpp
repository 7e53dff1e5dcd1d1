// SPDX-License-Identifier: MIT
#include "htmltodelta.h"

#include "deltaembed.h"
#include "deltaserializer.h"
#include "htmlnesting.h"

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

/// prepareForHtmlReader for the prose of a Markdown text: code spans keep
/// their text as written.
QString rewriteStrikeTagsOutsideCodeSpans(const QString &prose)
{
    static const QRegularExpression spanOrTag(
        QStringLiteral("(?<!`)(`+)(?!`).*?(?<!`)\\1(?!`)|<(/?)(?:del|strike)(?=[\\s/>])([^>]*)>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString result;
    qsizetype copied = 0;
    for (auto it = spanOrTag.globalMatch(prose); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength(1) > 0)
            continue; // a code span: stays as written
        result += QStringView(prose).mid(copied, match.capturedStart() - copied);
        result += QLatin1Char('<') + match.captured(2) + QLatin1Char('s') + match.captured(3) +
                  QLatin1Char('>');
        copied = match.capturedEnd();
    }
    if (copied == 0)
        return prose;
    result += QStringView(prose).mid(copied);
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

    static const QRegularExpression fenceOpen(QStringLiteral("^ {0,3}(`{3,}|~{3,})"));
    QString result;
    QString prose;
    const auto flushProse = [&result, &prose] {
        result += rewriteStrikeTagsOutsideCodeSpans(prose);
        prose.clear();
    };

    QChar fenceChar;
    qsizetype fenceLength = 0;
    qsizetype start = 0;
    while (start < markdown.size()) {
        qsizetype end = markdown.indexOf(QLatin1Char('\n'), start);
        end = end < 0 ? markdown.size() : end + 1;
        const QString line = markdown.mid(start, end - start);
        start = end;

        if (fenceLength > 0) {
            result += line;
            const QString trimmed = line.trimmed();
            const qsizetype indent = line.indexOf(fenceChar);
            if (indent >= 0 && indent <= 3 && trimmed.size() >= fenceLength &&
                trimmed.count(fenceChar) == trimmed.size()) {
                fenceLength = 0;
            }
            continue;
        }
        const QRegularExpressionMatch fence = fenceOpen.match(line);
        if (fence.hasMatch()) {
            flushProse();
            fenceChar = fence.captured(1).at(0);
            fenceLength = fence.capturedLength(1);
            result += line;
            continue;
        }
        if (line.startsWith(QLatin1String("    ")) || line.startsWith(QLatin1Char('\t'))) {
            flushProse();
            result += line;
            continue;
        }
        prose += line;
    }
    flushProse();
    return result;
}

// ---------------------------------------------------------------------------
// Document to operations

QJsonObject lineAttributes(const QTextBlock &block)
{
    QJsonObject attributes;
    const int level = block.blockFormat().headingLevel();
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
        const QJsonObject attributes = DeltaSerializer::charFormatToAttrs(format);
        if (!attributes.isEmpty())
            op.insert(AttributesKey, attributes);
        ops.append(op);
    }
    ops.append(lineOp(lineAttributes(block)));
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

} // namespace

QJsonArray HtmlToDelta::convert(const QString &html)
{
    if (html.trimmed().isEmpty())
        return singleLineBody();

    QTextDocument document;
    // However deeply the text nests its elements, the reader takes it in reasonable time.
    document.setHtml(prepareForHtmlReader(HtmlNesting::limit(stripHiddenElements(html))));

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
        appendBlockOps(ops, block);
    }
    return ops.isEmpty() ? singleLineBody() : ops;
}

QJsonArray HtmlToDelta::fromMarkdown(const QString &markdown)
{
    if (markdown.trimmed().isEmpty())
        return singleLineBody();

    const QString text = rewriteStrikeTagsInMarkdown(stripFrontMatter(markdown));
    if (text.trimmed().isEmpty())
        return singleLineBody();

    QTextDocument document;
    document.setMarkdown(text, QTextDocument::MarkdownDialectGitHub);
    return convert(document.toHtml());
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
