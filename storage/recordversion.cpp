// SPDX-License-Identifier: MIT
#include "storage/recordversion.h"

#include <QString>

namespace RecordVersion {

std::optional<qint64> fromJson(const QJsonValue &value)
{
    qint64 number = 0;
    if (value.isDouble()) {
        // The parser keeps a whole number that fits 64 bits as that integer: read it so,
        // never through a double, which holds only the numbers up to 2^53 exactly. Any
        // other number (a fraction, one beyond 64 bits) gives each default back.
        number = value.toInteger(0);
        if (number != value.toInteger(1))
            return std::nullopt;
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!isStorable(number))
        return std::nullopt;
    return number;
}

} // namespace RecordVersion
