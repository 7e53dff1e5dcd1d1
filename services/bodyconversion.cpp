// SPDX-License-Identifier: MIT
#include "services/bodyconversion.h"

#include "document/converters/htmltodelta.h"
#include "document/converters/markdowninlinewriter.h"
#include "document/deltaserializer.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextDocument>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

BodyConversion::BodyConversion(const QList<Source> &sources)
{
    // Leaves one core for the importer's own thread, but keeps at least one worker: on a one-core
    // machine idealThreadCount() - 1 is 0, and max raises it to 1.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    // mapped keeps results in the order of `sources`, so resultAt(index) in body() returns the
    // body of the text at that same index.
    m_bodies = QtConcurrent::mapped(&m_pool, sources, &BodyConversion::convert);
}

BodyConversion::~BodyConversion()
{
    // cancel only stops items not yet begun, so waitForFinished must follow to let the running
    // conversions end before the pool and future are destroyed.
    m_bodies.cancel();
    m_bodies.waitForFinished();
}

QString BodyConversion::body(int index) const
{
    // Blocks until this one result is ready; later results may still be converting.
    return m_bodies.resultAt(index);
}

QString BodyConversion::convert(const Source &source)
{
    const QJsonArray ops =
        source.isHtml ? HtmlToDelta::convert(source.text) : HtmlToDelta::fromMarkdown(source.text);
    return DeltaSerializer::toJsonText(QJsonDocument(ops));
}

QString BodyConversion::htmlHeading(const QString &title)
{
    QString escaped = title;
    // "&" is replaced first; otherwise the "&" of the "&lt;" and "&gt;" written next would become
    // "&amp;lt;" and "&amp;gt;".
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return QLatin1String("<h1>") + escaped + QLatin1String("</h1>\n");
}

QString BodyConversion::markdownHeading(const QString &title)
{
    const QList<DeltaWalk::Segment> text{{title, QJsonObject(), QJsonObject()}};
    return QLatin1String("# ") +
           MarkdownInlineWriter::write(text, MarkdownInlineWriter::Place::Heading).join(QString()) +
           QLatin1String("\n\n");
}

bool BodyConversion::htmlStartsWithHeading(const QString &html, const QString &title)
{
    const QString wanted = title.simplified();
    if (wanted.isEmpty())
        return false;
    // The first element with content, after any document head, is an h1 to h6 holding the
    // title. Only the first heading's opening tag is looked for, and its closing tag after it.
    static const QRegularExpression openingTag(QStringLiteral("<h([1-6])(?:\\s[^>]*)?>"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    const QRegularExpressionMatch opening = openingTag.match(html);
    if (!opening.hasMatch())
        return false;
    // The closing tag must match the opening level: for "<h2 class=x>" it looks for "</h2".
    const QString closing = QLatin1String("</h") + opening.captured(1);
    const qsizetype end = html.indexOf(closing, opening.capturedEnd(), Qt::CaseInsensitive);
    if (end < 0)
        return false;
    QString before = html.left(opening.capturedStart());
    // Content before the last "<body" (such as a head's title) is dropped, so only body text can
    // stand before the heading.
    const qsizetype bodyStart = before.lastIndexOf(QLatin1String("<body"), -1, Qt::CaseInsensitive);
    if (bodyStart >= 0)
        before = before.mid(bodyStart);
    before.remove(tag);
    if (!before.trimmed().isEmpty())
        return false;
    QString heading = html.mid(opening.capturedEnd(), end - opening.capturedEnd());
    heading.remove(tag);
    QTextDocument entities;
    // QTextDocument decodes entities, so "&amp;" in the heading compares as "&".
    entities.setHtml(heading);
    return entities.toPlainText().simplified() == wanted;
}
