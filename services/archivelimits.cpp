// SPDX-License-Identifier: MIT
#include "services/archivelimits.h"

#include <QLocale>
#include <QRegularExpression>

namespace ArchiveLimits {

QString tooLargeMessage()
{
    // Integer division by 2^30 shows a MaxUnpackedBytes of 4 GiB as 4, and both numbers use the
    // current locale's digits.
    return QStringLiteral("The archive is too large to unpack: it lists more than %1 files "
                          "or more than %2 GiB")
        .arg(QLocale().toString(MaxMembers),
             QLocale().toString(MaxUnpackedBytes / (1024 * 1024 * 1024)));
}

bool isInsideFolder(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // A drive prefix such as "C:" counts as absolute even without a separator after it.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Both separators split the name, so "a\..\b" is refused like "a/../b", while ".." inside a
    // part, as in "a..b", is allowed.
    const QStringList parts = name.split(separators);
    return !parts.contains(QLatin1String(".."));
}

} // namespace ArchiveLimits
