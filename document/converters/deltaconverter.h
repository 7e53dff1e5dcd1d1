// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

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

    /// The HTML of one attachment, given its address: a picture or the file's name.
    using AttachmentHtml = std::function<QString(const QString &address)>;

    /**
     * A complete HTML document (doctype, UTF-8, the title) holding the body:
     * headings and paragraphs, lists as lists (checklist items with their tick),
     * each code block as one preformatted block, each quote as one quote,
     * dividers, tables and images. An attachment is written by `attachmentHtml`,
     * or without one as an image of its address. Struck text is written as <del>;
     * hand the result to a QTextDocument only through
     * HtmlToDelta::prepareForHtmlReader.
     */
    static QString toHtml(const QJsonArray &ops, const QString &title,
                          const AttachmentHtml &attachmentHtml = AttachmentHtml());
    /// The same without a title.
    static QString toHtml(const QJsonArray &ops);
};
