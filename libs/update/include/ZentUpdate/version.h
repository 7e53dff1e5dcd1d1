// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/zentupdate_export.h>

#include <QString>

namespace ZentUpdate {

/**
 * A major.minor.patch version. Text that does not read as one to three
 * decimal numbers joined by dots is 0.0.0; there is no separate invalid state.
 */
struct ZENTUPDATE_EXPORT Version
{
    int major = 0;
    int minor = 0;
    int patch = 0;

    /** Never fails: "2" is 2.0.0, "2.1" is 2.1.0, anything unreadable 0.0.0. */
    static Version parse(const QString &text);

    /** "%1.%2.%3" in decimal, without leading zeros. */
    QString toString() const;

    bool operator==(const Version &other) const;
    /** Compares major, then minor, then patch, as numbers. */
    bool operator<(const Version &other) const;
};

} // namespace ZentUpdate
