// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

/**
 * HTML's character references: every named reference HTML knows ("&amp;", "&ngE;",
 * "&HilbertSpace;") and numeric ones ("&#35;", "&#x2F;"). The table of names is made
 * when the program is built.
 */
namespace HtmlEntities {

/**
 * The characters of a reference written with its "&" and ";". A number that is no
 * character (zero, a surrogate, beyond U+10FFFF) gives U+FFFD; an unknown name gives a
 * null string.
 */
QString decode(QStringView reference);

/// The text with its references decoded and every other character as it is.
QString decodeAll(QStringView text);

} // namespace HtmlEntities
