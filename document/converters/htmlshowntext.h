// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

/**
 * Makes Qt's HTML reader keep every character a browser shows. The reader takes any "<"
 * for the start of a tag ("1<2 c" loses " c"), folds every Unicode space where a browser
 * folds only ASCII white space (an ideographic space opening a Japanese paragraph is
 * lost), and drops text that stands inside a table but outside its cells, which a browser
 * shows before the table. prepare() writes a "<" that opens no tag as a reference, puts a
 * stand-in of the private use area for each space the reader would fold, which restore()
 * turns back into the space, and moves text outside a table's cells before the table.
 * Both take time in proportion to the length of the text.
 */
class HtmlShownText
{
public:
    /// The HTML for the reader.
    QString prepare(const QString &html);

    /// Text as the reader made it from prepared HTML, with the spaces put back.
    QString restore(const QString &text) const;

private:
    /// Stand-ins are only used when the HTML holds none of their characters.
    bool m_standIns = false;
};
