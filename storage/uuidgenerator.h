// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/** Makes the identifiers of notes, notebooks, snapshots and attachments. */
class UuidGenerator
{
public:
    /// A new random UUID: 36 lower-case hexadecimal digits and hyphens, no braces.
    static QString create();

    /// Whether `text` is a UUID in that form (hexadecimal digits of either case, no braces).
    static bool isUuid(const QString &text);
};
