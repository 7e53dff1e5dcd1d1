// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

/**
 * The storage form of times (ISO 8601 in UTC with milliseconds) and the short
 * relative dates of the note lists.
 */
class DateUtil
{
public:
    /// yyyy-MM-ddTHH:mm:ss.zzzZ in UTC; an invalid time gives a null text (stored as NULL).
    static QString toIso(const QDateTime &time);

    /// Reads ISO 8601 (milliseconds optional; no zone means local time) and converts to
    /// UTC; text that does not parse gives an invalid time.
    static QDateTime fromIso(const QString &text);

    /**
     * The instant of a text in exactly the form toIso() writes, in milliseconds since the
     * epoch; none for any other text. Texts of that form sort as their instants do, so a
     * list can be ordered by number instead of by text.
     */
    static std::optional<qint64> storedFormMSecs(const QString &text);
    /// The same for the text's UTF-8 bytes, as a database gives them.
    static std::optional<qint64> storedFormMSecsOfUtf8(QByteArrayView utf8);

    /// "just now", "5 min ago", "3 hr ago", "Yesterday", a weekday name or "MMM d[, yyyy]".
    static QString formatListDate(const QDateTime &time);

    /// The same, measured against `now` instead of the current time.
    static QString formatListDate(const QDateTime &time, const QDateTime &now);
};
