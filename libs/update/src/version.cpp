// SPDX-License-Identifier: MIT
#include <ZentUpdate/version.h>

#include <QStringList>

#include <tuple>

namespace ZentUpdate {

Version Version::parse(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.isEmpty() || parts.size() > 3)
        return {};

    // A part that is not a number throws away what was read before it: the
    // answer is the whole version or 0.0.0, never half of one.
    Version version;
    int *const fields[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        *fields[i] = parts.at(i).toInt(&ok, 10);
        if (!ok)
            return {};
    }
    return version;
}

QString Version::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

bool Version::operator==(const Version &other) const
{
    return major == other.major && minor == other.minor && patch == other.patch;
}

bool Version::operator<(const Version &other) const
{
    return std::tie(major, minor, patch) < std::tie(other.major, other.minor, other.patch);
}

} // namespace ZentUpdate
