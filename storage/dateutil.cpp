// SPDX-License-Identifier: MIT
#include "storage/dateutil.h"

#include <QLocale>
#include <QObject>

namespace {

template<typename Char>
int digit(Char c)
{
    // The caller must have checked the character with allDigits first; any other character gives a
    // value outside 0 to 9.
    return int(c) - '0';
}

template<typename Char>
int twoDigits(const Char *p)
{
    // For the characters "42" this gives 4 * 10 + 2 = 42.
    return digit(p[0]) * 10 + digit(p[1]);
}

template<typename Char>
bool allDigits(const Char *p, int count)
{
    for (int i = 0; i < count; ++i) {
        // The same range test serves both char16_t and UTF-8 bytes; a non-ASCII byte never falls
        // between '0' and '9', so it fails the test.
        if (p[i] < Char('0') || p[i] > Char('9'))
            return false;
    }
    return true;
}

// Days from 1970-01-01 to the given proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(int year, int month, int day)
{
    // Counting years from March puts a leap day at the end of the year, so the month table below
    // needs no leap-year case. Example for 1970-01-01: year becomes 1969, era 4, yearOfEra 369,
    // dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Reads yyyy-MM-ddTHH:mm:ss.zzzZ from 24 characters of either width.
template<typename Char>
std::optional<qint64> readStoredForm(const Char *p, qsizetype size)
{
    // Only the exact length that toIso writes is read here; any other length falls through to Qt's
    // parser in fromIso.
    if (size != 24)
        return std::nullopt;
    if (p[4] != Char('-') || p[7] != Char('-') || p[10] != Char('T') || p[13] != Char(':') ||
        p[16] != Char(':') || p[19] != Char('.') || p[23] != Char('Z'))
        return std::nullopt;
    if (!allDigits(p, 4) || !allDigits(p + 5, 2) || !allDigits(p + 8, 2) || !allDigits(p + 11, 2) ||
        !allDigits(p + 14, 2) || !allDigits(p + 17, 2) || !allDigits(p + 20, 3))
        return std::nullopt;
    // The four year digits are read as two pairs, so "1970" gives 19 * 100 + 70.
    const int year = twoDigits(p) * 100 + twoDigits(p + 2);
    const int month = twoDigits(p + 5);
    const int day = twoDigits(p + 8);
    const int hour = twoDigits(p + 11);
    const int minute = twoDigits(p + 14);
    const int second = twoDigits(p + 17);
    // Three digits such as "123" give 12 * 10 + 3 = 123.
    const int millisecond = twoDigits(p + 20) * 10 + digit(p[22]);
    // QDate::isValid turns away days such as the 30th of February, and a second of 60 is turned
    // away too; such texts go back to the general parser.
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const qint64 seconds =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return seconds * 1000 + millisecond;
}

} // namespace

// Every time the repositories read was written by toIso, so the lists read thousands of texts
// of exactly one shape. Reading that shape by hand is many times quicker than the general
// parser; anything else (or any value out of range) is left to Qt.
std::optional<qint64> DateUtil::storedFormMSecs(const QString &text)
{
    return readStoredForm(reinterpret_cast<const char16_t *>(text.constData()), text.size());
}

std::optional<qint64> DateUtil::storedFormMSecsOfUtf8(QByteArrayView utf8)
{
    // The stored form is all ASCII, so its byte count and character count are the same 24.
    return readStoredForm(utf8.data(), utf8.size());
}

QString DateUtil::toIso(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    // The conversion to UTC makes the text end in Z, the one shape that storedFormMSecs reads.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime DateUtil::fromIso(const QString &text)
{
    if (const std::optional<qint64> msecs = storedFormMSecs(text))
        return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
    // Other ISO forms go to Qt, which reads text without a zone as local time.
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

    // Both times are taken to local time so that "today" and "yesterday" follow the user's
    // calendar days.
    const QDateTime local = time.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    // Positive when `time` lies before `now`; a time in the future is shown as its date.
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
        return QObject::tr("%1 min ago").arg(seconds / 60);
    if (seconds < 86400)
        return QObject::tr("%1 hr ago").arg(seconds / 3600);
    // A note under 24 hours old has already returned, so a note saved late yesterday shows as
    // hours ago rather than "Yesterday".
    if (date == today.addDays(-1))
        return QObject::tr("Yesterday");
    // Only dates up to six days back get a weekday name; a date seven days back would share
    // today's name, so it falls through to the date.
    if (date > today.addDays(-7))
        return QLocale().dayName(date.dayOfWeek(), QLocale::LongFormat);
    return monthAndDay();
}
