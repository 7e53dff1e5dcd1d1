// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * The plain text of a note body, and the views of it that the lists show.
 *
 * The plain text of a Delta body is the concatenation, in order, of every string
 * "insert" of the array's operation objects: embeds and attributes add nothing, and
 * the line feeds that end lines are part of it. A body that is empty gives an empty
 * text; a body that is not a JSON array is shown as it is, so its plain text is the
 * body itself. The note's title and preview and the full-text index all read this one
 * text, so a search finds what the user sees.
 *
 * Bodies are read with a quick scanner that stops collecting text as soon as a view
 * has what it needs; any body the scanner is not certain about is read with Qt's JSON
 * reader, so the results never depend on which reader ran.
 */
class BodyText
{
public:
    /// Longest preview before it is cut and "..." added.
    static constexpr int PreviewLength = 120;

    static QString plainText(const QString &body);

    /// The first line of the plain text, trimmed.
    static QString title(const QString &body);

    /// The text after the first line, trimmed, line feeds made spaces, cut at
    /// PreviewLength characters (never inside a surrogate pair) with "..." added.
    static QString preview(const QString &body);

    /// Whether the plain text is empty after trimming.
    static bool isBlank(const QString &body);

    /// The plain text with the title and preview made from it, from one reading; the
    /// texts are empty rather than null.
    struct Summary
    {
        QString plainText;
        QString title;
        QString preview;
    };
    static Summary summarize(const QString &body);
};
