// SPDX-License-Identifier: MIT
#include "document/converters/markdownrenderer.h"

#include "document/converters/markdowncharacters.h"

#include <QSet>

using namespace MarkdownCharacters;

namespace MarkdownInlineWriter {

namespace {

/// A link or image address as a destination: bare when Markdown reads it back as it is,
/// else in angle brackets. In a table cell its pipes are escaped for the table.
QString destination(const QString &target, bool tableCell)
{
    bool angled = target.isEmpty();
    int depth = 0;
    for (const QChar c : target) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == u'<' || c == u'>') {
            angled = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth < 0) {
            angled = true;
        }
    }
    QString written = depth != 0 || angled
                          ? u'<' + escapeBackslashesAndReferences(target, true) + u'>'
                          : escapeBackslashesAndReferences(target, false);
    // A backtick would open a code span, which binds tighter than a link.
    written.replace(u'`', QLatin1String("\\`"));
    if (tableCell)
        written.replace(u'|', QLatin1String("\\|"));
    return written;
}

/**
 * A link's opening tag, for a target no Markdown destination can hold: one with a line
 * break. Its characters are references where the tag or a table row would end.
 */
QString linkTag(const QString &target, bool tableCell)
{
    QString escaped;
    for (const QChar c : target) {
        switch (c.unicode()) {
        case '&':
            escaped += QLatin1String("&amp;");
            break;
        case '"':
            escaped += QLatin1String("&quot;");
            break;
        case '<':
            escaped += QLatin1String("&lt;");
            break;
        case '>':
            escaped += QLatin1String("&gt;");
            break;
        case '\n':
            escaped += QLatin1String("&#10;");
            break;
        case '\r':
            escaped += QLatin1String("&#13;");
            break;
        case '|':
            escaped += tableCell ? QLatin1String("&#124;") : QLatin1String("|");
            break;
        default:
            escaped += c;
            break;
        }
    }
    return QLatin1String("<a href=\"") + escaped + QLatin1String("\">");
}

/// A code span that reads back as the text: a backtick fence of a length no run of
/// backticks in the text has, and a space inside it where the text needs one.
QString codeSpan(const QString &text)
{
    QSet<qsizetype> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != u'`') {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && text.at(i) == u'`')
            ++i;
        runs.insert(i - start);
    }
    qsizetype length = 1;
    while (runs.contains(length))
        ++length;
    const bool allSpaces = text.count(u' ') == text.size();
    const bool pad = text.startsWith(u'`') || text.endsWith(u'`') ||
                     (!allSpaces && text.startsWith(u' ') && text.endsWith(u' '));
    const QString fence(length, u'`');
    const QString space = pad ? QStringLiteral(" ") : QString();
    return fence + space + text + space + fence;
}

} // namespace

QString escapeBackslashesAndReferences(const QString &text, bool brackets)
{
    QString escaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool escape =
            (c == u'\\' && (i + 1 == text.size() || isAsciiPunctuation(text.at(i + 1)))) ||
            (c == u'&' && looksLikeEntity(text, i)) || (brackets && (c == u'<' || c == u'>'));
        if (escape)
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString Renderer::markerText(const Token &token) const
{
    const bool opening = token.kind == Token::Kind::Open;
    if (token.marker == LinkMarker) {
        const QString &target = m_spanLinks.at(token.span);
        if (target.contains(u'\n') || target.contains(u'\r'))
            return opening ? linkTag(target, m_place == Place::TableCell) : QStringLiteral("</a>");
        return opening
                   ? QStringLiteral("[")
                   : QStringLiteral("](") + destination(target, m_place == Place::TableCell) + u')';
    }
    const bool tags =
        token.marker == Underline || m_form != Form::Markdown || m_tagged[size_t(token.span)];
    QString text;
    switch (token.marker) {
    case Strike:
        text = tags ? QStringLiteral("s") : QStringLiteral("~~");
        break;
    case Underline:
        text = QStringLiteral("u");
        break;
    case Bold:
        text = tags ? QStringLiteral("b") : QStringLiteral("**");
        break;
    default:
        text = tags ? QStringLiteral("i") : QStringLiteral("*");
        break;
    }
    if (!tags)
        return text;
    return (opening ? QStringLiteral("<") : QStringLiteral("</")) + text + u'>';
}

void Renderer::write(const QString &text)
{
    if (text.isEmpty())
        return;
    if (m_tokens.empty() || m_tokens.back().kind != Token::Kind::Text)
        m_tokens.push_back({Token::Kind::Text, QString(), 0, -1});
    m_tokens.back().text += text;
}

void Renderer::closeTo(size_t depth)
{
    while (m_stack.size() > depth) {
        m_tokens.push_back({Token::Kind::Close, QString(), m_stack.back(), m_stackSpans.back()});
        m_stack.pop_back();
        m_stackSpans.pop_back();
    }
}

void Renderer::open(int marker, const QString &link)
{
    const int span = int(m_tagged.size());
    m_tagged.push_back(false);
    m_spanLinks.append(link);
    m_tokens.push_back({Token::Kind::Open, QString(), marker, span});
    m_stack.push_back(marker);
    m_stackSpans.push_back(span);
}

QStringList Renderer::render()
{
    qsizetype offset = 0;
    for (qsizetype p = 0; p < m_pieces.size(); ++p) {
        const Piece &piece = m_pieces.at(p);
        const int wanted = piece.kind == Piece::Kind::Image ? 0 : piece.attributes;
        const QString link = piece.kind == Piece::Kind::Image ? QString() : piece.link;
        // Keep the open markers that this piece has too, up to the first it has not.
        size_t keep = 0;
        while (keep < m_stack.size()) {
            const int marker = m_stack[keep];
            const bool has = marker == LinkMarker
                                 ? !link.isEmpty() && link == m_spanLinks.at(m_stackSpans[keep])
                                 : (wanted & marker) != 0;
            if (!has)
                break;
            ++keep;
        }
        closeTo(keep);
        if (!link.isEmpty() && !inLink())
            open(LinkMarker, link);
        for (const int marker : Markers) {
            if ((wanted & marker) &&
                std::find(m_stack.begin(), m_stack.end(), marker) == m_stack.end()) {
                open(marker, QString());
            }
        }

        switch (piece.kind) {
        case Piece::Kind::Text: {
            const bool last = p == m_pieces.size() - 1;
            const bool linkFollows = !last && !m_pieces.at(p + 1).link.isEmpty() &&
                                     m_pieces.at(p + 1).link != piece.link;
            writeText(piece, offset, last, linkFollows);
            break;
        }
        case Piece::Kind::Code: {
            QString code = piece.text;
            if (m_place == Place::TableCell)
                code.replace(u'|', QLatin1String("\\|"));
            write(codeSpan(code));
            break;
        }
        case Piece::Kind::Break:
            if (m_place == Place::Heading || m_place == Place::TableCell)
                write(QStringLiteral("<br>"));
            else
                m_tokens.push_back({Token::Kind::LineEnd, QString(), 0, -1});
            break;
        case Piece::Kind::Image:
            write(QLatin1String("![](") + destination(piece.address, m_place == Place::TableCell) +
                  u')');
            break;
        }
        offset += piece.kind == Piece::Kind::Text ? piece.text.size() : 1;
    }
    closeTo(0);
    if (m_form == Form::Markdown)
        chooseMarkers();

    QStringList lines;
    QString line;
    for (const Token &token : m_tokens) {
        if (token.kind == Token::Kind::LineEnd) {
            lines.append(line + u'\\');
            line.clear();
        } else {
            line += token.kind == Token::Kind::Text ? token.text : markerText(token);
        }
    }
    lines.append(line);
    return lines;
}

void Renderer::chooseMarkers()
{
    // A span whose markers would not be read as markers gets tags. Tags are punctuation
    // beside their neighbours as markers are, so two passes settle every span.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < m_tokens.size(); ++i) {
            const Token &token = m_tokens[i];
            if (!isDelimiter(token))
                continue;
            const Token *before = i > 0 ? &m_tokens[i - 1] : nullptr;
            const Token *after = i + 1 < m_tokens.size() ? &m_tokens[i + 1] : nullptr;
            const QChar character = markerText(token).front();
            // A closing marker beside an opening one of the same character runs into it.
            const auto runsInto = [&](const Token *other) {
                return other && isDelimiter(*other) && other->kind != token.kind &&
                       markerText(*other).front() == character;
            };
            const QChar previous = before ? lastCharacter(*before) : QChar(u'\n');
            const QChar next = after ? firstCharacter(*after) : QChar(u'\n');
            const bool nextSpace = isWhitespace(next);
            const bool nextPunctuation = isPunctuation(next);
            const bool previousSpace = isWhitespace(previous);
            const bool previousPunctuation = isPunctuation(previous);
            const bool flanking =
                token.kind == Token::Kind::Open
                    ? !nextSpace && (!nextPunctuation || previousSpace || previousPunctuation)
                    : !previousSpace && (!previousPunctuation || nextSpace || nextPunctuation);
            if (!flanking || runsInto(before) || runsInto(after))
                m_tagged[size_t(token.span)] = true;
        }
    }
}

void Renderer::writeText(const Piece &piece, qsizetype offset, bool lastPiece, bool linkFollows)
{
    QString out;
    const auto before = [this, &out] {
        return out.isEmpty() ? lastWritten() : out.back();
    };
    const QString &text = piece.text;
    const qsizetype size = text.size();
    // Which characters of the output a backslash escapes.
    std::vector<bool> escaped;
    const auto put = [&out, &escaped](QChar c, bool escape) {
        if (escape) {
            out += u'\\';
            escaped.push_back(false);
        }
        out += c;
        escaped.push_back(escape);
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (m_form == Form::EscapeAll && isAsciiPunctuation(c)) {
            put(c, true);
            continue;
        }
        if (c == u'*' || c == u'_' || c == u'~') {
            qsizetype end = i;
            while (end < size && text.at(end) == c)
                ++end;
            const qsizetype length = end - i;
            // A run at the edge of the piece may meet a marker of the formatting beside it;
            // inside, it is escaped where it could open or close emphasis (tildes one or two
            // at a time).
            bool escape = true;
            const bool endsLine = lastPiece && m_stack.empty();
            if ((end < size || endsLine) && !(c == u'~' && i == 0)) {
                const QChar previous = before();
                const QChar after = end < size ? text.at(end) : QChar(u'\n');
                const bool afterSpace = isWhitespace(after);
                const bool afterPunctuation = isPunctuation(after);
                const bool previousSpace = isWhitespace(previous);
                const bool previousPunctuation = isPunctuation(previous);
                const bool left =
                    !afterSpace && (!afterPunctuation || previousSpace || previousPunctuation);
                const bool right =
                    !previousSpace && (!previousPunctuation || afterSpace || afterPunctuation);
                if (c == u'_')
                    escape = (left && (!right || previousPunctuation)) ||
                             (right && (!left || afterPunctuation));
                else
                    escape = (c == u'*' || length <= 2) && (left || right);
            }
            for (qsizetype k = i; k < end; ++k)
                put(c, escape);
            i = end - 1;
            continue;
        }
        bool escape = false;
        switch (c.unicode()) {
        case '\\':
            escape = i + 1 == size || isAsciiPunctuation(text.at(i + 1));
            break;
        case '`':
            escape = true;
            break;
        case '!':
            // Before a link it would make the link an image.
            escape = i + 1 == size && linkFollows;
            break;
        case '[':
            escape = inLink() || offset + i < m_lastLinkClose;
            break;
        case ']':
            escape = inLink();
            break;
        case '<': {
            const QChar next = i + 1 < size ? text.at(i + 1) : QChar();
            escape = next.isNull() || isAsciiLetter(next) || next == u'/' || next == u'!' ||
                     next == u'?';
            break;
        }
        case '&':
            escape = looksLikeEntity(text, i);
            break;
        case '|':
            escape = m_place == Place::TableCell;
            break;
        case '#':
            if (m_place == Place::Heading && lastPiece) {
                qsizetype end = i;
                while (end < size && text.at(end) == u'#')
                    ++end;
                // A heading's closing run of "#" would be taken away.
                const QChar previous = before();
                escape = end == size && (previous == u'\n' || isSpaceOrTab(previous));
            }
            break;
        default:
            break;
        }
        put(c, escape);
    }
    if (!inLink() && m_form != Form::EscapeAll)
        breakBareLinks(out, escaped);
    write(out);
}

void Renderer::breakBareLinks(QString &out, std::vector<bool> &escaped) const
{
    // A reader makes a link of a bare web or e-mail address where it finds the period of
    // "www.", the colon of "http://", "https://" or "ftp://", or an "@" between an
    // address's characters. Each such character that is not escaped yet gets a backslash,
    // in one pass over the text; an escape too many still reads back as the same text.
    const auto endsWithWord = [&out](qsizetype end, QLatin1String word) {
        return end >= word.size() && QStringView(out)
                                             .mid(end - word.size(), word.size())
                                             .compare(word, Qt::CaseInsensitive) == 0;
    };
    const auto isAddressCharacter = [](QChar c) {
        return isAsciiAlphanumeric(c) || c == u'.' || c == u'-' || c == u'_' || c == u'+';
    };
    QString result;
    std::vector<bool> resultEscaped;
    result.reserve(out.size());
    resultEscaped.reserve(escaped.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        bool breaks = false;
        if (!escaped[size_t(i)]) {
            const QChar next = i + 1 < out.size() ? out.at(i + 1) : QChar();
            if (c == u'.') {
                breaks = endsWithWord(i, QLatin1String("www"));
            } else if (c == u':') {
                breaks = (endsWithWord(i, QLatin1String("http")) ||
                          endsWithWord(i, QLatin1String("https")) ||
                          endsWithWord(i, QLatin1String("ftp"))) &&
                         QStringView(out).mid(i + 1, 2) == u"//";
            } else if (c == u'@') {
                const QChar previous = i > 0 ? out.at(i - 1) : lastWritten();
                breaks = isAddressCharacter(previous) && isAsciiAlphanumeric(next);
            }
        }
        if (breaks) {
            result += u'\\';
            resultEscaped.push_back(false);
        }
        result += c;
        resultEscaped.push_back(breaks || escaped[size_t(i)]);
    }
    out = result;
    escaped = resultEscaped;
}

} // namespace MarkdownInlineWriter
