// SPDX-License-Identifier: MIT
#include "bodyconversion.h"

#include "deltaserializer.h"
#include "htmltodelta.h"

#include <QJsonDocument>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

BodyConversion::BodyConversion(const QList<Source> &sources)
{
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    m_bodies = QtConcurrent::mapped(&m_pool, sources, &BodyConversion::convert);
}

BodyConversion::~BodyConversion()
{
    m_bodies.cancel();
    m_bodies.waitForFinished();
}

QString BodyConversion::body(int index) const
{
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
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return QLatin1String("<h1>") + escaped + QLatin1String("</h1>\n");
}
