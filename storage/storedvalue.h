// SPDX-License-Identifier: MIT
#pragma once

#include "storage/syncstatus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

/**
 * Reads the columns of note rows as the database hands them over. Text columns are
 * selected as their UTF-8 bytes when the file holds UTF-8 (textColumn()): Qt decodes those
 * far quicker than the driver's own conversion, and times and sync states are read from
 * the bytes without making texts at all. Values selected as plain text read the same.
 */
class StoredValue
{
public:
    /// `column` as a select expression: cast to its bytes when the file holds UTF-8.
    static QString textColumn(const QString &column, bool isUtf8);

    /// NULL gives a null text.
    static QString text(const QVariant &value);
    /// A time column (DateUtil::fromIso for anything not in the stored form).
    static QDateTime time(const QVariant &value);
    /// A time column read as UTF-8.
    static QDateTime time(QByteArrayView utf8);
    /// A time column that may be empty: absent for NULL or an empty text.
    static std::optional<QDateTime> optionalTime(const QVariant &value);
    static SyncStatus syncStatus(const QVariant &value);
    /// The UTF-8 bytes of a text column, which order as the database orders its texts.
    static QByteArray bytes(const QVariant &value);
};
