// SPDX-License-Identifier: MIT
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QThreadPool>

/**
 * Turns the Markdown or HTML texts of imported notes into note bodies on
 * worker threads, while the importer stores the bodies already made on its own
 * thread; the pool leaves that thread a core of its own. The conversion starts when the object is
 * made; body() hands the bodies out in the order of the texts, waiting for one that is not ready
 * yet. Each body is exactly what one call of convert() gives: the converters hold no state shared
 * between calls.
 *
 * Made, used and destroyed on one thread; destroying it stops the work not yet
 * begun and waits for the rest.
 */
class BodyConversion
{
public:
    struct Source
    {
        QString text;
        bool isHtml = false;
    };

    explicit BodyConversion(const QList<Source> &sources);
    ~BodyConversion();

    BodyConversion(const BodyConversion &) = delete;
    BodyConversion &operator=(const BodyConversion &) = delete;

    /// The body of the text at `index`, waiting for it when needed.
    QString body(int index) const;

    /**
     * The body of one text: HtmlToDelta::convert for HTML, HtmlToDelta::fromMarkdown
     * otherwise, written as compact Delta JSON. Like the converters, it needs a
     * QGuiApplication (their text documents do, on any thread).
     */
    static QString convert(const Source &source);

    /// The title as a first-level HTML heading and a line feed, its "&", "<" and ">"
    /// written as entities, to stand before an HTML text.
    static QString htmlHeading(const QString &title);

    /// The title as a first-level Markdown heading and a blank line, what Markdown would
    /// read as markup in it escaped, to stand before a Markdown text.
    static QString markdownHeading(const QString &title);

    /**
     * Whether the HTML already begins with the title as a heading of any level,
     * so that the note needs no heading of its own. Tags inside the heading and
     * white space around its text are not counted.
     */
    static bool htmlStartsWithHeading(const QString &html, const QString &title);

private:
    QThreadPool m_pool;
    QFuture<QString> m_bodies;
};
