// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

/**
 * Markdown read into note bodies. md4c reads the text (CommonMark with GitHub's tables,
 * strike-through, task items and bare web and e-mail addresses; "_x_" is italic); this
 * reader turns what it reports into the lines of a body as it goes: a quote marks every
 * line inside it, a list item's kind goes to the first line its content makes (with its
 * level when the list is nested in another), an empty item is an empty list line, every
 * line of code is a line carrying the block's language and the characters the source holds,
 * and a table is one table embed whose first row is its header. HTML tags whose meaning
 * a note can hold (bold, italic, underline, strike-through, code, links, images and line
 * breaks) take effect; every other tag stays in the text as written. HTML blocks go to
 * the HTML reader.
 */
namespace MarkdownReader {

enum Attribute {
    Bold = 0x1,
    Italic = 0x2,
    Underline = 0x4,
    Strike = 0x8,
    Code = 0x10,
};

/// A stretch of text with one formatting, or an image.
struct Run
{
    QString text;
    int attributes = 0; ///< Attribute flags
    QString link;       ///< the link target; empty when the run is no link
    QString image;      ///< an image's address; the run then has no text

    bool isImage() const { return !image.isNull(); }
    bool operator==(const Run &other) const
    {
        return text == other.text && attributes == other.attributes && link == other.link &&
               image == other.image;
    }
};

/// Adds `run` to `runs`, joined to the last one when both have the same formatting.
void appendRun(QList<Run> &runs, const Run &run);

/// One line of a body as read: its runs and line attributes, or a table's cells.
struct Line
{
    QList<Run> runs;
    QJsonObject attributes;
    QList<QList<QList<Run>>> cells; ///< by row and column, for a table
};

/**
 * The body of a Markdown text; the one-line body for a text that makes no line. Should
 * md4c fail (run out of memory), `*ok` is set to false and the body holds the text's lines
 * as they are.
 */
QJsonArray read(const QString &markdown, bool *ok = nullptr);

/// The lines a Markdown text makes, for a writer to check what it wrote; none when md4c
/// fails.
QList<Line> readLines(const QString &markdown);

} // namespace MarkdownReader
