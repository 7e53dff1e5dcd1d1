// SPDX-License-Identifier: MIT
#include "storage/bodytext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <QStringList>

#include <algorithm>

namespace {

/// How much of the plain text a caller needs.
enum class Need {
    All,
    Title,        // up to the first line feed
    Preview,      // enough after the first line feed to know the preview is cut
    FirstVisible, // one character that is not white space
};

/**
 * Gathers plain text and notices when it holds what `Need` asks for; from then on
 * it ignores further text.
 */
class TextCollector
{
public:
    explicit TextCollector(Need need) : m_need(need) {}

    void append(const QChar *text, qsizetype length)
    {
        if (m_full || length == 0)
            return;
        m_text.append(text, length);
        check();
    }
    void append(QChar c) { append(&c, 1); }
    void append(const QString &text) { append(text.constData(), text.size()); }

    void clear() { *this = TextCollector(m_need); }

    bool isFull() const { return m_full; }
    const QString &text() const { return m_text; }
    qsizetype restStart() const { return m_restStart; }

private:
    void check()
    {
        const QChar *data = m_text.constData();
        const qsizetype size = m_text.size();
        switch (m_need) {
        case Need::All:
            return;
        case Need::FirstVisible:
            for (; m_scanned < size; ++m_scanned) {
                if (!data[m_scanned].isSpace()) {
                    m_full = true;
                    return;
                }
            }
            return;
        case Need::Title:
        case Need::Preview:
            break;
        }

        if (m_lineFeed < 0) {
            for (; m_scanned < size; ++m_scanned) {
                if (data[m_scanned] == u'\n') {
                    m_lineFeed = m_scanned++;
                    break;
                }
            }
            if (m_lineFeed < 0)
                return;
            if (m_need == Need::Title) {
                m_full = true;
                return;
            }
        }
        if (m_restStart < 0) {
            for (; m_scanned < size; ++m_scanned) {
                if (!data[m_scanned].isSpace()) {
                    m_restStart = m_scanned;
                    break;
                }
            }
            if (m_restStart < 0)
                return;
            m_scanned = std::max(m_scanned, m_restStart + BodyText::PreviewLength);
        }
        // The trimmed rest is longer than a preview once anything visible follows the
        // first PreviewLength characters of it.
        for (; m_scanned < size; ++m_scanned) {
            if (!data[m_scanned].isSpace()) {
                m_full = true;
                return;
            }
        }
    }

    Need m_need;
    QString m_text;
    bool m_full = false;
    qsizetype m_scanned = 0;    // how far check() has looked
    qsizetype m_lineFeed = -1;  // index of the first line feed, once seen
    qsizetype m_restStart = -1; // first visible character after it, once seen
};

enum class ScanResult {
    Array,    // a JSON array: the collector holds its plain text
    NotArray, // not a JSON array, whatever a reader makes of it: the body is its own text
    Unsure,   // leave it to Qt's reader
};

/**
 * Walks a body in one pass, checking it against the JSON grammar and handing the string
 * inserts of its operations to a collector. It answers only for plain, well-formed arrays
 * that Qt's reader surely reads the same way; anything unusual (escaped surrogates, raw
 * control characters, exponents, duplicate inserts, deep nesting, a byte-order mark) makes
 * it give up with Unsure.
 */
class InsertScanner
{
public:
    InsertScanner(const QString &body, TextCollector &out)
        : m_pos(body.constData()), m_end(body.constData() + body.size()), m_out(out)
    {}

    ScanResult scan()
    {
        skipSpace();
        if (m_pos == m_end)
            return ScanResult::NotArray;
        if (*m_pos != u'[')
            return m_pos->unicode() < 0x80 ? ScanResult::NotArray : ScanResult::Unsure;
        if (!topArray())
            return ScanResult::Unsure;
        skipSpace();
        return m_pos == m_end ? ScanResult::Array : ScanResult::Unsure;
    }

private:
    static constexpr int MaxDepth = 64;

    /// Whether a character ends a run of a string that stands for itself: the closing
    /// quote, an escape, a control character or half of a surrogate pair.
    static bool endsPlainRun(char16_t c)
    {
        return c == u'"' || c == u'\\' || c < 0x20 || (c >= 0xD800 && c <= 0xDFFF);
    }

    bool atEnd() const { return m_pos == m_end; }
    bool at(char16_t c) const { return m_pos != m_end && m_pos->unicode() == c; }

    void skipSpace()
    {
        while (m_pos != m_end) {
            const char16_t c = m_pos->unicode();
            if (c != u' ' && c != u'\n' && c != u'\r' && c != u'\t')
                return;
            ++m_pos;
        }
    }

    /**
     * A JSON array or object whose opening bracket is at the current position: reads each
     * member with `member` up to the closing bracket `close`, the members separated by
     * commas.
     */
    template<typename Member>
    bool members(char16_t close, Member member)
    {
        ++m_pos;
        skipSpace();
        if (at(close)) {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipSpace();
            if (!member())
                return false;
            skipSpace();
            if (at(u',')) {
                ++m_pos;
            } else if (at(close)) {
                ++m_pos;
                return true;
            } else {
                return false;
            }
        }
    }

    /// The colon between a key and its value, with the space around it.
    bool colon()
    {
        skipSpace();
        if (!at(u':'))
            return false;
        ++m_pos;
        skipSpace();
        return true;
    }

    bool topArray()
    {
        return members(u']', [this] { return at(u'{') ? operation() : value(1); });
    }

    // One object of the top-level array: its string "insert" goes to the collector.
    bool operation()
    {
        bool sawInsert = false;
        return members(u'}', [this, &sawInsert] {
            bool isInsert = false;
            if (!key(&isInsert) || !colon())
                return false;
            if (!isInsert)
                return value(2);
            if (sawInsert)
                return false;
            sawInsert = true;
            return at(u'"') ? string(true) : value(2);
        });
    }

    // A key of an operation; escapes in it are left to Qt, since one could spell "insert".
    bool key(bool *isInsert)
    {
        if (!at(u'"'))
            return false;
        const QChar *start = ++m_pos;
        while (m_pos != m_end && !endsPlainRun(m_pos->unicode()))
            ++m_pos;
        if (!at(u'"'))
            return false;
        *isInsert = QStringView(start, m_pos) == u"insert";
        ++m_pos;
        return true;
    }

    bool value(int depth)
    {
        if (depth > MaxDepth || atEnd())
            return false;
        switch (m_pos->unicode()) {
        case u'"':
            return string(false);
        case u'{':
            return object(depth + 1);
        case u'[':
            return array(depth + 1);
        case u't':
            return literal(u"true");
        case u'f':
            return literal(u"false");
        case u'n':
            return literal(u"null");
        default:
            return number();
        }
    }

    bool object(int depth)
    {
        return members(
            u'}', [this, depth] { return at(u'"') && string(false) && colon() && value(depth); });
    }

    bool array(int depth)
    {
        return members(u']', [this, depth] { return value(depth); });
    }

    bool string(bool collect)
    {
        ++m_pos;
        for (;;) {
            const QChar *run = m_pos;
            while (m_pos != m_end && !endsPlainRun(m_pos->unicode()))
                ++m_pos;
            if (collect)
                m_out.append(run, m_pos - run);
            if (m_pos == m_end)
                return false;
            const char16_t c = m_pos->unicode();
            if (c == u'"') {
                ++m_pos;
                return true;
            }
            if (c == u'\\') {
                char16_t decoded = 0;
                if (!escape(&decoded))
                    return false;
                if (collect)
                    m_out.append(QChar(decoded));
                continue;
            }
            // A surrogate pair passes; a lone surrogate (or a raw control character) is Qt's.
            if (QChar::isHighSurrogate(c) && m_pos + 1 != m_end && m_pos[1].isLowSurrogate()) {
                if (collect)
                    m_out.append(m_pos, 2);
                m_pos += 2;
                continue;
            }
            return false;
        }
    }

    bool escape(char16_t *decoded)
    {
        ++m_pos;
        if (atEnd())
            return false;
        const char16_t c = (m_pos++)->unicode();
        switch (c) {
        case u'"':
        case u'\\':
        case u'/':
            *decoded = c;
            return true;
        case u'b':
            *decoded = u'\b';
            return true;
        case u'f':
            *decoded = u'\f';
            return true;
        case u'n':
            *decoded = u'\n';
            return true;
        case u'r':
            *decoded = u'\r';
            return true;
        case u't':
            *decoded = u'\t';
            return true;
        case u'u':
            break;
        default:
            return false;
        }
        if (m_end - m_pos < 4)
            return false;
        char16_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t h = (m_pos++)->unicode();
            int digit;
            if (h >= u'0' && h <= u'9')
                digit = h - u'0';
            else if (h >= u'a' && h <= u'f')
                digit = h - u'a' + 10;
            else if (h >= u'A' && h <= u'F')
                digit = h - u'A' + 10;
            else
                return false;
            code = char16_t(code * 16 + digit);
        }
        if (code >= 0xD800 && code <= 0xDFFF)
            return false;
        *decoded = code;
        return true;
    }

    bool literal(QStringView word)
    {
        if (m_end - m_pos < word.size() || QStringView(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    // Plain numbers only; exponents and long digit runs (which Qt may refuse as out of
    // range) are left to Qt.
    bool number()
    {
        const QChar *start = m_pos;
        const auto isDigit = [this] {
            return m_pos != m_end && m_pos->unicode() >= u'0' && m_pos->unicode() <= u'9';
        };
        if (at(u'-'))
            ++m_pos;
        if (at(u'0')) {
            ++m_pos;
        } else if (isDigit()) {
            while (isDigit())
                ++m_pos;
        } else {
            return false;
        }
        if (at(u'.')) {
            ++m_pos;
            if (!isDigit())
                return false;
            while (isDigit())
                ++m_pos;
        }
        if (at(u'e') || at(u'E'))
            return false;
        return m_pos - start <= 16;
    }

    const QChar *m_pos;
    const QChar *m_end;
    TextCollector &m_out;
};

ScanResult collectWithQt(const QString &body, TextCollector &out)
{
    const std::optional<QJsonArray> operations = BodyText::operations(body);
    if (!operations)
        return ScanResult::NotArray;
    for (const QJsonValue &operation : *operations) {
        if (!operation.isObject())
            continue;
        const QJsonValue insert = operation.toObject().value(QLatin1String("insert"));
        if (insert.isString())
            out.append(insert.toString());
    }
    return ScanResult::Array;
}

/// Collects the plain text of a body; false when the body is its own plain text.
bool collectPlainText(const QString &body, TextCollector &out)
{
    if (body.isEmpty())
        return true;
    switch (InsertScanner(body, out).scan()) {
    case ScanResult::Array:
        return true;
    case ScanResult::NotArray:
        return false;
    case ScanResult::Unsure:
        break;
    }
    out.clear();
    return collectWithQt(body, out) == ScanResult::Array;
}

/// The text of one table cell: a list of operations, or (as readers also accept) a string.
void appendCellText(const QJsonValue &cell, QString &out)
{
    if (cell.isString()) {
        out += cell.toString();
        return;
    }
    const QJsonArray operations = cell.toArray();
    for (const QJsonValue &operation : operations) {
        const QJsonValue insert = operation.toObject().value(QLatin1String("insert"));
        if (insert.isString())
            out += insert.toString();
    }
}

/// The text of an embed when it is a table: each cell, row by row, on a line of its own.
void appendTableText(const QJsonObject &embed, QString &out)
{
    // An embed is of the kind its first key names, in ascending key order.
    if (embed.isEmpty())
        return;
    const QStringList keys = embed.keys();
    const QString kind = *std::min_element(keys.cbegin(), keys.cend());
    const QJsonValue table = embed.value(kind);
    if (kind != QLatin1String("table") || !table.isString())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(table.toString().toUtf8());
    const QJsonArray rows = document.object().value(QLatin1String("cells")).toArray();
    out += u'\n';
    for (const QJsonValue &row : rows) {
        const QJsonArray cells = row.toArray();
        for (const QJsonValue &cell : cells) {
            appendCellText(cell, out);
            out += u'\n';
        }
    }
}

QString titleOf(const QString &text)
{
    const qsizetype lineFeed = text.indexOf(u'\n');
    return (lineFeed < 0 ? text : text.left(lineFeed)).trimmed();
}

QString finishPreview(QString text, bool cut)
{
    text.replace(u'\n', u' ');
    if (!cut && text.size() <= BodyText::PreviewLength)
        return text;
    qsizetype length = BodyText::PreviewLength;
    // Never keep half of a surrogate pair.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    text.truncate(length);
    return text + QStringLiteral("...");
}

QString previewOf(const QString &text)
{
    const qsizetype lineFeed = text.indexOf(u'\n');
    if (lineFeed < 0)
        return QString();
    return finishPreview(text.mid(lineFeed + 1).trimmed(), false);
}

} // namespace

QString BodyText::plainText(const QString &body)
{
    TextCollector out(Need::All);
    if (!collectPlainText(body, out))
        return body;
    return out.text();
}

QString BodyText::title(const QString &body)
{
    TextCollector out(Need::Title);
    if (!collectPlainText(body, out))
        return titleOf(body);
    return titleOf(out.text());
}

QString BodyText::preview(const QString &body)
{
    TextCollector out(Need::Preview);
    if (!collectPlainText(body, out))
        return previewOf(body);
    if (out.isFull())
        return finishPreview(out.text().mid(out.restStart(), PreviewLength), true);
    return previewOf(out.text());
}

std::optional<QJsonArray> BodyText::operations(const QString &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

bool BodyText::isBlank(const QString &body)
{
    TextCollector out(Need::FirstVisible);
    if (!collectPlainText(body, out))
        return body.trimmed().isEmpty();
    return !out.isFull();
}

bool BodyText::mayHoldTable(const QString &body)
{
    return body.contains(QLatin1String("table")) || body.contains(QLatin1String("\\u"));
}

QString BodyText::searchText(const QString &body)
{
    if (!mayHoldTable(body))
        return plainText(body);
    // Tables are rare: their bodies are read with Qt's reader, which agrees with the quick
    // scanner on the plain text around them.
    const std::optional<QJsonArray> operations = BodyText::operations(body);
    if (!operations)
        return body;
    QString text;
    for (const QJsonValue &operation : *operations) {
        const QJsonValue insert = operation.toObject().value(QLatin1String("insert"));
        if (insert.isString())
            text += insert.toString();
        else if (insert.isObject())
            appendTableText(insert.toObject(), text);
    }
    return text;
}

BodyText::Summary BodyText::summarize(const QString &body)
{
    Summary summary;
    summary.plainText = plainText(body);
    summary.searchText = mayHoldTable(body) ? searchText(body) : summary.plainText;
    summary.title = titleOf(summary.plainText);
    summary.preview = previewOf(summary.plainText);
    // Stored in NOT NULL columns: empty, never null.
    for (QString *text :
         {&summary.plainText, &summary.searchText, &summary.title, &summary.preview}) {
        if (text->isNull())
            *text = QLatin1String("");
    }
    return summary;
}
