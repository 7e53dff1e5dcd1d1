// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

/**
 * The text of one Markdown paragraph, heading or table cell, read as CommonMark reads its
 * inline content, with GitHub's strike-through ("~~") and bare web and e-mail addresses:
 * emphasis, code spans, links and images (inline and by reference), autolinks, backslash
 * escapes, character references and line breaks. HTML tags whose meaning a note can hold
 * (bold, italic, underline, strike-through, code, links, images and line breaks) take
 * effect; every other tag stays in the text as written.
 *
 * Reading takes time in proportion to the length of the text.
 */
namespace MarkdownInlines {

struct LinkReference
{
    QString destination;
    QString title;
};
/// Link reference definitions by their label, as normalizeLabel() gives it.
using References = QHash<QString, LinkReference>;

/// The label a reference is found by: white space runs made one space, case folded.
QString normalizeLabel(QStringView label);

/**
 * Reads a link reference definition ("[label]: destination 'title'") at the start of the
 * text and adds it to `references` unless its label is there already. Returns how much of
 * the text it took, its line end included; 0 when the text does not begin with one.
 */
qsizetype parseReference(QStringView text, References *references);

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
};

/// Adds `run` to `runs`, joined to the last one when both have the same formatting.
void appendRun(QList<Run> &runs, const Run &run);

/**
 * The runs of the text. Soft line breaks become spaces and hard line breaks the line
 * separator U+2028; neighbouring runs of equal formatting are one run.
 */
QList<Run> parse(QStringView text, const References &references);

} // namespace MarkdownInlines
