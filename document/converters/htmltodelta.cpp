// SPDX-License-Identifier: MIT
#include "document/converters/htmltodelta.h"

#include "document/converters/htmlimages.h"
#include "document/converters/htmlnesting.h"
#include "document/converters/htmlshowntext.h"
#include "document/converters/markdownreader.h"
#include "document/deltaembed.h"
#include "document/deltaserializer.h"

#include <QJsonDocument>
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

/// The text without the elements of these names, each from its opening tag to the nearest
/// closing tag of its name.
QString stripElements(const QString &html, const std::vector<QString> &names)
{
    // An element of these names goes from its opening tag (the name, anything but ">",
    // then ">") to the nearest closing tag of the same name, in any letter case, also across
    // lines; an opening tag with no such closing tag after it is left for the HTML reader.
    // Every text is looked at once: the nearest ">" and the nearest closing tag of each name
    // are only ever looked for further on, so an opening tag that is never closed costs no
    // second pass over the rest of the text.
    const int nameCount = int(names.size());
    std::vector<QString> closingTags;
    closingTags.reserve(names.size());
    for (const QString &name : names)
        closingTags.push_back(QLatin1String("</") + name + QLatin1Char('>'));

    const QStringView text(html);
    ForwardFinder tagEnd(text, u">");
    std::vector<ForwardFinder> closing;
    closing.reserve(names.size());
    for (const QString &tag : closingTags)
        closing.emplace_back(text, tag);

    QString stripped;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (qsizetype open = text.indexOf(QLatin1Char('<'), from); open >= 0;
         open = text.indexOf(QLatin1Char('<'), from)) {
        from = open + 1;
        int name = 0;
        while (name < nameCount &&
               text.mid(open + 1, names[name].size()).compare(names[name], Qt::CaseInsensitive))
            ++name;
        if (name == nameCount)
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

} // namespace

QString HtmlToDelta::stripHiddenElements(const QString &html)
{
    static const std::vector<QString> hidden = {
        QStringLiteral("script"), QStringLiteral("style"),    QStringLiteral("nav"),
        QStringLiteral("header"), QStringLiteral("footer"),   QStringLiteral("aside"),
        QStringLiteral("iframe"), QStringLiteral("noscript"),
    };
    return stripElements(html, hidden);
}

namespace {

// ---------------------------------------------------------------------------
// Document to operations

/// What was put into the HTML for the reader, to be taken out of what it read.
struct StandIns
{
    HtmlImages images;
    HtmlShownText shown;
    /// The line ends of an HTML block's text are spaces to the reader; at the end of a line
    /// they are nothing. Other spaces are the text's own.
    bool trimLineEnds = false;
};

bool isAsciiWhitespace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

/// Whether the reader made the block part of a quote: Markdown quotes carry their level on
/// every paragraph, an HTML quote only on its first; the paragraphs after it keep the
/// quote's indent on both sides.
bool isQuoteBlock(const QTextBlockFormat &format)
{
    constexpr qreal QuoteIndent = 40;
    return format.intProperty(QTextFormat::BlockQuoteLevel) > 0 ||
           (format.leftMargin() >= QuoteIndent && format.rightMargin() >= QuoteIndent);
}

/// What kind of line a block is: its heading level, its list kind (a task-list item with
/// its tick), a code block line (with the language a fence names) or a quote.
struct LineKind
{
    int heading = 0;
    QLatin1String list;
    bool code = false;
    QString language;
    bool quote = false;

    bool operator==(const LineKind &other) const
    {
        return heading == other.heading && list == other.list && code == other.code &&
               language == other.language && quote == other.quote;
    }
};

LineKind lineKind(const QTextBlock &block)
{
    LineKind kind;
    const QTextBlockFormat format = block.blockFormat();
    const int level = format.headingLevel();
    if (level >= 1 && level <= 6)
        kind.heading = level;

    if (const QTextList *list = block.textList()) {
        switch (list->format().style()) {
        case QTextListFormat::ListDecimal:
        case QTextListFormat::ListLowerAlpha:
        case QTextListFormat::ListUpperAlpha:
        case QTextListFormat::ListLowerRoman:
        case QTextListFormat::ListUpperRoman:
            kind.list = QLatin1String("ordered");
            break;
        case QTextListFormat::ListDisc:
        case QTextListFormat::ListCircle:
        case QTextListFormat::ListSquare:
            kind.list = QLatin1String("bullet");
            break;
        default:
            break;
        }
        // The Markdown reader leaves a stray marker on blocks outside lists: only a list
        // item's marker is a tick.
        if (format.marker() == QTextBlockFormat::MarkerType::Checked)
            kind.list = QLatin1String("checked");
        else if (format.marker() == QTextBlockFormat::MarkerType::Unchecked)
            kind.list = QLatin1String("unchecked");
    }
    if (kind.heading == 0 && kind.list.isEmpty()) {
        // <pre> makes lines that never wrap; a Markdown code block, fenced or indented,
        // names its fence and its language (empty when none is given).
        if (format.nonBreakableLines() || format.hasProperty(QTextFormat::BlockCodeFence) ||
            format.hasProperty(QTextFormat::BlockCodeLanguage)) {
            kind.code = true;
            kind.language = format.stringProperty(QTextFormat::BlockCodeLanguage);
        } else {
            kind.quote = isQuoteBlock(format);
        }
    }
    return kind;
}

QJsonObject lineAttributes(const LineKind &kind)
{
    QJsonObject attributes;
    if (kind.heading > 0)
        attributes.insert(QLatin1String("header"), kind.heading);
    if (!kind.list.isEmpty())
        attributes.insert(QLatin1String("list"), kind.list);
    if (kind.code) {
        attributes.insert(QLatin1String("code-block"),
                          kind.language.isEmpty() ? QJsonValue(true) : QJsonValue(kind.language));
    }
    if (kind.quote)
        attributes.insert(QLatin1String("blockquote"), true);
    return attributes;
}

/// The line ends of a document's blocks: lines of one kind in a row (the items of a
/// list) share one.
class LineEnds
{
public:
    QJsonObject opFor(const LineKind &kind)
    {
        if (!m_made || !(kind == m_kind)) {
            m_kind = kind;
            m_op = lineOp(lineAttributes(kind));
            m_made = true;
        }
        return m_op;
    }

private:
    bool m_made = false;
    LineKind m_kind;
    QJsonObject m_op;
};

QJsonObject imageOp(const QString &address)
{
    const QLatin1String key = address.startsWith(DeltaEmbed::AttachmentAddressPrefix)
                                  ? DeltaEmbed::AttachmentKey
                                  : DeltaEmbed::ImageKey;
    return QJsonObject{{InsertKey, QJsonObject{{key, address}}}};
}

void appendBlockOps(QJsonArray &ops, const QTextBlock &block, const StandIns &standIns,
                    LineEnds &lineEnds)
{
    // A horizontal rule is an empty block of its own: a divider on its line.
    if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
        ops.append(QJsonObject{
            {InsertKey, QJsonObject{{DeltaEmbed::DividerKey, DeltaEmbed::DividerValue}}}});
        ops.append(lineOp());
        return;
    }
    const LineKind kind = lineKind(block);
    // The line's text runs and images, made into operations once its end is trimmed.
    struct Piece
    {
        QString text;
        QJsonObject attributes;
        QString image;
    };
    std::vector<Piece> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            const QString name = format.toImageFormat().name();
            if (name.isEmpty())
                continue;
            // One object character per image; a fragment only holds several when equal
            // images stand side by side.
            const qsizetype count =
                std::max<qsizetype>(1, fragment.text().count(ObjectReplacement));
            for (qsizetype i = 0; i < count; ++i)
                pieces.push_back({QString(), QJsonObject(), name});
            continue;
        }
        QString text = standIns.shown.restore(fragment.text());
        text.remove(ObjectReplacement);
        if (text.isEmpty())
            continue;
        // Qt's HTML reader sets none of the editor's own properties, so the runs read as
        // they would on an ordinary line of the editor. The text of a code block line is
        // code as a whole, not inline code.
        QJsonObject attributes = DeltaSerializer::charFormatToAttrs(format);
        if (kind.code)
            attributes.remove(QLatin1String("code"));
        const HtmlImages &images = standIns.images;
        if (!images.hasStandIn(text)) {
            pieces.push_back({text, attributes, QString()});
            continue;
        }
        for (const HtmlImages::Piece &piece : images.split(text))
            pieces.push_back({piece.text, attributes, piece.image});
    }
    if (standIns.trimLineEnds) {
        while (!pieces.empty() && pieces.back().image.isEmpty()) {
            QString &text = pieces.back().text;
            while (!text.isEmpty() && isAsciiWhitespace(text.back()))
                text.chop(1);
            if (!text.isEmpty())
                break;
            pieces.pop_back();
        }
    }
    for (const Piece &piece : pieces) {
        if (!piece.image.isEmpty()) {
            ops.append(imageOp(piece.image));
            continue;
        }
        QJsonObject op{{InsertKey, piece.text}};
        if (!piece.attributes.isEmpty())
            op.insert(AttributesKey, piece.attributes);
        ops.append(op);
    }
    ops.append(lineEnds.opFor(kind));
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

/// The table text without the stand-ins of images, which cells do not hold.
QString withoutImages(const QString &tableText, const HtmlImages &images)
{
    if (!images.hasStandIn(tableText))
        return tableText;
    QJsonObject table = QJsonDocument::fromJson(tableText.toUtf8()).object();
    QJsonArray rows;
    for (const QJsonValue &row : table.value(QLatin1String("cells")).toArray()) {
        QJsonArray cells;
        for (const QJsonValue &cell : row.toArray()) {
            QJsonArray cellOps;
            for (const QJsonValue &value : cell.toArray()) {
                QJsonObject op = value.toObject();
                const QString text = images.withoutStandIns(op.value(InsertKey).toString());
                if (text.isEmpty())
                    continue;
                op.insert(InsertKey, text);
                cellOps.append(op);
            }
            cells.append(cellOps);
        }
        rows.append(cells);
    }
    table.insert(QLatin1String("cells"), rows);
    return DeltaSerializer::toJsonText(QJsonDocument(table));
}

void appendTableOps(QJsonArray &ops, const QTextTable *table, const StandIns &standIns)
{
    // Imported tables always get a header row, whatever the HTML said. The stand-ins of
    // spaces are characters of their own in the table's JSON text too.
    const QJsonObject embed{
        {DeltaEmbed::TableKey, withoutImages(standIns.shown.restore(DeltaSerializer::serializeTable(
                                                 table, table->rows() > 0)),
                                             standIns.images)}};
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
    if (block.length() > 1 || !(lineKind(block) == LineKind()))
        return false;
    const QTextBlock previous = block.previous();
    if (previous.isValid())
        return outermostTable(previous) != nullptr;
    const QTextBlock next = block.next();
    return next.isValid() && outermostTable(next) != nullptr;
}

/// The operations of a document that Qt's HTML reader filled, appended to `ops`.
void appendDocumentOps(QJsonArray &ops, const QTextDocument &document, const StandIns &standIns)
{
    LineEnds lineEnds;
    QSet<const QTextTable *> writtenTables;
    for (QTextBlock block = document.begin(); block != document.end(); block = block.next()) {
        // A table becomes one embed at the place of its first cell; all its
        // cell blocks are consumed by it.
        if (const QTextTable *table = outermostTable(block)) {
            if (!writtenTables.contains(table)) {
                writtenTables.insert(table);
                appendTableOps(ops, table, standIns);
            }
            continue;
        }
        if (isTableFraming(block))
            continue;
        appendBlockOps(ops, block, standIns, lineEnds);
    }
}

/**
 * The operations of HTML read by Qt's reader: a pasted page without the parts of a page
 * that are no part of its text, or an HTML block of a Markdown note without what a browser
 * never shows.
 */
QJsonArray readHtml(const QString &html, bool page)
{
    static const std::vector<QString> neverShown = {QStringLiteral("script"),
                                                    QStringLiteral("style")};
    // The reader keeps the characters a browser shows, and however deeply the text nests
    // its elements, and however many images it holds, it takes the text in reasonable time.
    StandIns standIns;
    standIns.trimLineEnds = !page;
    const QString shown = standIns.shown.prepare(page ? HtmlToDelta::stripHiddenElements(html)
                                                      : stripElements(html, neverShown));
    QList<qsizetype> blockEnds;
    const QString limited =
        HtmlNesting::limit(standIns.images.takeOut(shown), HtmlNesting::MaximumDepth, &blockEnds);
    // The reader takes time that grows faster than the document it fills: a long text is
    // read in parts of whole blocks, each into a document of its own.
    constexpr qsizetype PartLength = 64 * 1024;
    // White space alone would make an empty line of its own.
    while (!blockEnds.isEmpty() && QStringView(limited).mid(blockEnds.last()).trimmed().isEmpty())
        blockEnds.removeLast();
    blockEnds.append(limited.size());
    QJsonArray ops;
    qsizetype start = 0;
    for (const qsizetype end : std::as_const(blockEnds)) {
        if (end - start < PartLength && end < limited.size())
            continue;
        QTextDocument document;
        document.setHtml(HtmlToDelta::prepareForHtmlReader(limited.mid(start, end - start)));
        appendDocumentOps(ops, document, standIns);
        start = end;
    }
    return ops.isEmpty() ? singleLineBody() : ops;
}

} // namespace

QJsonArray HtmlToDelta::convert(const QString &html)
{
    if (html.trimmed().isEmpty())
        return singleLineBody();
    return readHtml(html, true);
}

QJsonArray HtmlToDelta::convertHtmlBlock(const QString &html)
{
    if (html.trimmed().isEmpty())
        return QJsonArray();
    const QJsonArray ops = readHtml(html, false);
    return ops == singleLineBody() ? QJsonArray() : ops;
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

QJsonArray HtmlToDelta::fromMarkdown(const QString &markdown, bool *ok)
{
    return MarkdownReader::read(markdown, ok);
}
