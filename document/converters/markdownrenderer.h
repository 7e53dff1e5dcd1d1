// SPDX-License-Identifier: MIT
// The writing of one line's pieces for MarkdownInlineWriter: markers, escapes, code spans
// and destinations.
#pragma once

#include "document/converters/markdowninlinewriter.h"
#include "document/converters/markdownreader.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace MarkdownInlineWriter {

/// The text with a backslash before every backslash that escapes a punctuation character
/// and every "&" that begins a character reference, as link destinations and info strings
/// are read; with `brackets`, "<" and ">" are escaped too.
QString escapeBackslashesAndReferences(const QString &text, bool brackets);

inline constexpr int Bold = MarkdownReader::Bold;
inline constexpr int Italic = MarkdownReader::Italic;
inline constexpr int Underline = MarkdownReader::Underline;
inline constexpr int Strike = MarkdownReader::Strike;
/// The markers in the order they open, outermost first; a link opens before all.
inline constexpr int Markers[] = {Strike, Underline, Bold, Italic};
inline constexpr int LinkMarker = 0x100;

/// How markers and text are written: Markdown's own markers where they read back, HTML
/// tags where they would not, and as a last resort every punctuation character escaped.
enum class Form { Markdown, Tags, EscapeAll };

struct Piece
{
    enum class Kind { Text, Code, Break, Image };

    Kind kind = Kind::Text;
    QString text;       ///< text or code
    int attributes = 0; ///< Bold, Italic, Underline, Strike
    QString link;
    QString address; ///< an image's
};

/// A piece of the output: text as written, a marker that opens or closes a span, or the
/// end of a line at a line break.
struct Token
{
    enum class Kind { Text, Open, Close, LineEnd };

    Kind kind = Kind::Text;
    QString text; ///< a marker's text is chosen at the end
    int marker = 0;
    int span = -1; ///< the span an opening marker and its closing marker share
};

/**
 * Writes the pieces of a line. Spans of formatting open and close as the pieces need them,
 * a link outermost; bold, italic and strike-through get Markdown's markers where Markdown
 * reads them as markers (flanking the text, not running into another marker of the same
 * character), and HTML tags elsewhere.
 */
class Renderer
{
public:
    Renderer(const QList<Piece> &pieces, Place place, Form form)
        : m_pieces(pieces), m_place(place), m_form(form)
    {
        for (const Piece &piece : pieces)
            m_lineText += piece.kind == Piece::Kind::Text
                              ? piece.text
                              : QString(QChar(QChar::ObjectReplacementCharacter));
        // A "]" closes whichever "[" before it is still open, so every "[" before the last
        // "](", "][" or "]:" could begin a link.
        for (qsizetype i = m_lineText.size() - 2; i >= 0; --i) {
            const QChar next = m_lineText.at(i + 1);
            if (m_lineText.at(i) == u']' && (next == u'(' || next == u'[' || next == u':')) {
                m_lastLinkClose = i;
                break;
            }
        }
    }

    QStringList render();

private:
    void open(int marker, const QString &link);
    void closeTo(size_t depth);
    void write(const QString &text);
    void writeText(const Piece &piece, qsizetype offset, bool lastPiece, bool linkFollows);
    void breakBareLinks(QString &out, std::vector<bool> &escaped) const;
    void chooseMarkers();
    bool isDelimiter(const Token &token) const
    {
        return (token.kind == Token::Kind::Open || token.kind == Token::Kind::Close) &&
               (token.marker == Bold || token.marker == Italic || token.marker == Strike) &&
               !m_tagged[size_t(token.span)];
    }
    QString markerText(const Token &token) const;
    QChar firstCharacter(const Token &token) const
    {
        if (token.kind == Token::Kind::LineEnd)
            return u'\\';
        return token.kind == Token::Kind::Text ? token.text.front() : markerText(token).front();
    }
    QChar lastCharacter(const Token &token) const
    {
        if (token.kind == Token::Kind::LineEnd)
            return u'\n';
        return token.kind == Token::Kind::Text ? token.text.back() : markerText(token).back();
    }
    QChar lastWritten() const
    {
        return m_tokens.empty() ? QChar(u'\n') : lastCharacter(m_tokens.back());
    }
    bool inLink() const
    {
        return std::find(m_stack.begin(), m_stack.end(), LinkMarker) != m_stack.end();
    }

    const QList<Piece> &m_pieces;
    Place m_place;
    Form m_form;
    QString m_lineText;             ///< the text of the line, a placeholder for everything else
    qsizetype m_lastLinkClose = -1; ///< where the last "](" or the like stands in it
    std::vector<Token> m_tokens;
    std::vector<int> m_stack;      ///< the open markers, outermost first
    std::vector<int> m_stackSpans; ///< and their spans
    std::vector<bool> m_tagged;    ///< by span: written as HTML tags
    QStringList m_spanLinks;       ///< by span: a link's target
};

} // namespace MarkdownInlineWriter
