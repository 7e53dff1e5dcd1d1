// SPDX-License-Identifier: MIT
#pragma once

#include "document/converters/markdownreader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <vector>

namespace MarkdownReader {

/**
 * The text of one paragraph, heading or table cell as md4c reports it: pieces of text with
 * their Markdown formatting, images, and raw HTML tags. When the block ends, the tags whose
 * meaning a note can hold (bold, italic, underline, strike-through, code, links, images and
 * line breaks) are matched and take effect on the text between them; every other tag stays
 * in the text as written.
 */
class InlineText
{
public:
    /// A piece of text with the Markdown formatting (Attribute flags) and link around it.
    void addText(const QString &text, int attributes, const QString &link);
    void addImage(const QString &address);

    /**
     * Raw HTML comes in pieces of UTF-8. A tag that spans lines comes in pieces, one for each
     * line, with a piece that is a line end between them (`continues` is true for that one):
     * the next piece goes on with the same tag. Any other piece that opens with "<" begins a
     * tag of its own: startsTag() says which, and addTag() takes it with the Markdown
     * formatting and link around it, appendToTag() any other.
     */
    bool startsTag(QByteArrayView piece) const
    {
        return !m_tagContinues && (piece.startsWith('<') || m_tagPieces.isEmpty());
    }
    void addTag(QByteArrayView piece, bool continues, int attributes, const QString &link);
    void appendToTag(QByteArrayView piece, bool continues)
    {
        m_tagPieces += piece;
        m_tagContinues = continues;
    }

    /// The runs of the text, its tags matched; the text is empty afterwards.
    QList<Run> takeRuns();

private:
    /// A piece of text, an image, or a tag whose meaning the note can hold.
    struct Node
    {
        enum class Type { Text, Image, Tag };

        Type type = Type::Text;
        QString text; ///< a tag's text as written, in case it is never matched
        int attributes = 0;
        QString link;   ///< a Markdown link's target
        QString target; ///< an image's address, an <a> tag's address
        int tagEffect = 0;
        bool closing = false;
    };

    void endHtml();
    void readTag(QString tagText);
    void append(Node &&node);

    std::vector<Node> m_nodes;
    /// The pieces of the raw HTML tag being read (as UTF-8, made text once it ends), the
    /// formatting around it, and whether the next piece goes on with it.
    QByteArray m_tagPieces;
    int m_tagAttributes = 0;
    QString m_tagLink;
    bool m_tagContinues = false;
};

} // namespace MarkdownReader
