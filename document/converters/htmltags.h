// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

/**
 * Raw HTML tags inside a text: where a tag, comment or the like begins and ends, and a
 * tag's name and attributes. The images taken out of pasted HTML and the tags inside
 * Markdown text are read with it.
 */
namespace HtmlTags {

/**
 * Where the next of a string lies in a text, for any position, in constant time once the
 * text has been looked at: the answers are made in one pass on the first question.
 */
class NextOccurrence
{
public:
    NextOccurrence(QStringView text, QStringView needle) : m_text(text), m_needle(needle) {}

    /// The first place of the string at or after `from`; -1 for none.
    qsizetype at(qsizetype from);

private:
    QStringView m_text;
    QStringView m_needle;
    std::vector<qsizetype> m_next; ///< empty until asked
};

/// The searches that reading raw HTML in a text needs, made once per text.
class HtmlScanner
{
public:
    explicit HtmlScanner(QStringView text);

    /**
     * The length of the raw HTML at `position` (which holds a "<"): an opening or closing
     * tag, a comment, a processing instruction, a declaration or a CDATA section; 0 when
     * there is none.
     */
    qsizetype rawHtmlAt(qsizetype position);

private:
    qsizetype tagAt(qsizetype position);

    QStringView m_text;
    NextOccurrence m_doubleQuote;
    NextOccurrence m_singleQuote;
    NextOccurrence m_greaterThan;
    NextOccurrence m_commentEnd;
    NextOccurrence m_instructionEnd;
    NextOccurrence m_cdataEnd;
};

/// A tag: its name, whether it closes, and its attributes.
struct HtmlTag
{
    QString name; ///< in lower case
    bool closing = false;
    bool selfClosing = false;

    /// The value of an attribute, its references resolved; empty when it is not there.
    QString attribute(QStringView tagText, const QString &name) const;
};
/// Reads a well-formed tag (as rawHtmlAt() finds them); a comment and the like give no name.
HtmlTag readTag(QStringView tagText);

} // namespace HtmlTags
