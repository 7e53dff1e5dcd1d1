// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QString>

#include <optional>

/**
 * The plain text of a note body, the views of it that the lists show, and the text that
 * search finds it by.
 *
 * The plain text of a Delta body is the concatenation, in order, of every string
 * "insert" of the array's operation objects: embeds and attributes add nothing, and
 * the line feeds that end lines are part of it. A body that is empty gives an empty
 * text; a body that is not a JSON array is shown as it is, so its plain text is the
 * body itself. The note's title and preview are made from this text.
 *
 * The search text is the plain text with the text of every table in its place: the user
 * sees the words in a table's cells, so search finds them too (searchText()).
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

    /// The operations of a body that is a JSON array, read with Qt's JSON reader; nothing
    /// for any other body, the empty one included.
    static std::optional<QJsonArray> operations(const QString &body);

    /// The first line of the plain text, trimmed.
    static QString title(const QString &body);

    /// The text after the first line, trimmed, line feeds made spaces, cut at
    /// PreviewLength characters (never inside a surrogate pair) with "..." added.
    static QString preview(const QString &body);

    /// Whether the plain text is empty after trimming.
    static bool isBlank(const QString &body);

    /**
     * What the full-text index holds for a body: the plain text, and in place of each
     * table embed the text of its cells, each cell on a line of its own so that words of
     * neighbouring cells never run together. The table's own JSON (its keys, formatting)
     * adds nothing.
     */
    static QString searchText(const QString &body);

    /**
     * False when the body surely holds no table embed, so that its search text is its
     * plain text: it spells "table" nowhere, not even with an escape. The same test in SQL
     * is `instr(body, 'table') > 0 OR instr(body, '\u') > 0`.
     */
    static bool mayHoldTable(const QString &body);

    /// The plain text and search text with the title and preview made from the plain
    /// text, from one reading; the texts are empty rather than null.
    struct Summary
    {
        QString plainText;
        QString searchText;
        QString title;
        QString preview;
    };
    static Summary summarize(const QString &body);
};
