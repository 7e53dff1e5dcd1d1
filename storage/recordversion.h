// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QtGlobal>

#include <limits>
#include <optional>

/**
 * The versions of notes and notebooks: whole numbers of 64 bits, read exactly however
 * large, from 0 up to one below the largest 64-bit integer, so that a save or a push can
 * always raise a stored version by one. The sync and the backups read them alike.
 */
namespace RecordVersion {

/// The largest version a note or notebook is stored at.
constexpr qint64 Largest = std::numeric_limits<qint64>::max() - 1;

/// Whether `version` can be stored, and raised by one later.
constexpr bool isStorable(qint64 version)
{
    return version >= 0 && version <= Largest;
}

/// Whether `version` can be raised by one to a version that can be stored.
constexpr bool canRaise(qint64 version)
{
    return version >= 0 && version < Largest;
}

/**
 * A version as JSON holds it: a whole number, or decimal text, that can be stored
 * (isStorable()). A whole number past what a double holds exactly is read from the
 * parser's integer, never through a double. Anything else gives no value.
 */
std::optional<qint64> fromJson(const QJsonValue &value);

} // namespace RecordVersion
