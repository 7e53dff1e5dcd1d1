// SPDX-License-Identifier: MIT
#include "dateutil.h"

#include <QLocale>
#include <QObject>

namespace {

int twoDigits(const QChar *p)
{
    return (p[0].unicode() - u'0') * 10 + (p[1].unicode() - u'0');
}

bool allDigits(const QChar *p, int count)
{
    for (int i = 0; i < count; ++i) {
        if (p[i].unicode() < u'0' || p[i].unicode() > u'9')
            return false;
    }
    return true;
}

// Days from 1970-01-01 to the given proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

// Every time the repositories read was written by toIso, so the lists read thousands of texts
// of exactly one shape. Reading that shape by hand is many times quicker than the general
// parser; anything else (or any value out of range) is left to Qt.
std::optional<qint64> DateUtil::storedFormMSecs(const QString &text)
{
    if (text.size() != 24)
        return std::nullopt;
    const QChar *p = text.constData();
    if (p[4] != u'-' || p[7] != u'-' || p[10] != u'T' || p[13] != u':' || p[16] != u':' ||
        p[19] != u'.' || p[23] != u'Z')
        return std::nullopt;
    if (!allDigits(p, 4) || !allDigits(p + 5, 2) || !allDigits(p + 8, 2) || !allDigits(p + 11, 2) ||
        !allDigits(p + 14, 2) || !allDigits(p + 17, 2) || !allDigits(p + 20, 3))
        return std::nullopt;
    const int year = twoDigits(p) * 100 + twoDigits(p + 2);
    const int month = twoDigits(p + 5);
    const int day = twoDigits(p + 8);
    const int hour = twoDigits(p + 11);
    const int minute = twoDigits(p + 14);
    const int second = twoDigits(p + 17);
    const int millisecond = twoDigits(p + 20) * 10 + (p[22].unicode() - u'0');
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const qint64 seconds =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return seconds * 1000 + millisecond;
}

QString DateUtil::toIso(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime DateUtil::fromIso(const QString &text)
{
    if (const std::optional<qint64> msecs = storedFormMSecs(text))
        return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
    const QDateTime result = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!result.isValid())
        return QDateTime();
    return result.toUTC();
}

QString DateUtil::formatListDate(const QDateTime &time)
{
    return formatListDate(time, QDateTime::currentDateTime());
}

QString DateUtil::formatListDate(const QDateTime &time, const QDateTime &now)
{
    if (!time.isValid())
        return QString();

    const QDateTime local = time.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const qint64 seconds = local.secsTo(localNow);
    const QDate date = local.date();
    const QDate today = localNow.date();
    const auto monthAndDay = [&] {
        return date.year() == today.year() ? date.toString(QStringLiteral("MMM d"))
                                           : date.toString(QStringLiteral("MMM d, yyyy"));
    };

    if (seconds < 0)
        return monthAndDay();
    if (seconds < 60)
        return QObject::tr("just now");
    if (seconds < 3600)
        return QObject::tr("%1m ago").arg(seconds / 60);
    if (seconds < 86400)
        return QObject::tr("%1h ago").arg(seconds / 3600);
    if (date == today.addDays(-1))
        return QObject::tr("Yesterday");
    if (date > today.addDays(-7))
        return QLocale().dayName(date.dayOfWeek(), QLocale::LongFormat);
    return monthAndDay();
}
