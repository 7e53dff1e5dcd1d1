// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

QT_BEGIN_NAMESPACE
class QJsonArray;
QT_END_NAMESPACE

/**
 * Writes a note body (Delta JSON) out as plain text, Markdown or HTML, for
 * export, copying and printing. Stateless and reentrant; never fails: what a
 * format cannot carry is left out.
 */
class DeltaConverter
{
public:
    /// The text of every text insert, line feeds included; embeds add nothing.
    static QString toPlainText(const QJsonArray &ops);
    /// As above for a stored body; a body that is not a JSON array comes back as it is.
    static QString toPlainText(const QString &body);

    /// Markdown; a non-empty result ends with exactly one line feed.
    static QString toMarkdown(const QJsonArray &ops);

    /// A small HTML document, "<html><body>\n" … "</body></html>", one element
    /// per line of the body. Struck text is written as <del>; hand the result
    /// to a QTextDocument only through HtmlToDelta::prepareForHtmlReader.
    static QString toHtml(const QJsonArray &ops);
};
