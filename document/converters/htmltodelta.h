// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QString>

/**
 * Builds a note body (Delta JSON operations) from HTML or Markdown, for paste,
 * drop and the importers. HTML is parsed by Qt's reader; this class decides what
 * is removed first and how the blocks, fragments, lists, images and tables of
 * the resulting document become operations. Markdown is read by md4c, straight
 * into operations (MarkdownReader), in time that grows with the length of the
 * text. Stateless; never fails and never returns an
 * empty array: blank input gives the one-line body [{"insert":"\n"}].
 */
class HtmlToDelta
{
public:
    static QJsonArray convert(const QString &html);
    /// Markdown's body. Should the Markdown reader fail, `*ok` is set to false and the
    /// body holds the text's lines as they are, never the part read before the failure.
    static QJsonArray fromMarkdown(const QString &markdown, bool *ok = nullptr);

    /// The operations of an HTML block inside Markdown, as convert() makes them, but
    /// none at all for HTML that shows nothing; the block is the note's own text, so only
    /// what a browser never shows (scripts and style sheets) is removed.
    static QJsonArray convertHtmlBlock(const QString &html);

    /**
     * Rewrites <del> and <strike>, which Qt 6.4's HTML reader ignores, to <s>,
     * which it reads as struck-out text. Everything that hands HTML to
     * QTextDocument::setHtml goes through this first, our own exported HTML
     * (DeltaConverter::toHtml, laid out for PDF) included.
     */
    static QString prepareForHtmlReader(const QString &html);

    /**
     * Removes the elements whose content is never part of a note: scripts, style sheets,
     * navigation, page headers and footers, side bars, frames and no-script content, each
     * from its opening tag to the nearest closing tag of the same name, in any letter case.
     * An element that is never closed is left for the HTML reader. Takes time in proportion
     * to the length of the text, whatever it holds.
     */
    static QString stripHiddenElements(const QString &html);
};
