// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

/**
 * The bounds an archive must keep before anything of it is unpacked or read,
 * and the tests of member names that every archive reader shares. No export,
 * backup or note collection comes near them; an archive beyond them would
 * only fill the disk or the memory.
 */
namespace ArchiveLimits {

inline constexpr qint64 MaxMembers = 200000;
inline constexpr qint64 MaxUnpackedBytes = qint64(4) * 1024 * 1024 * 1024;

/// The text that refuses an archive beyond the bounds, for the user.
QString tooLargeMessage();

/**
 * Whether a member name stays inside the folder the archive is unpacked into: not
 * empty, not absolute (no leading "/" or "\", no drive letter) and without a ".." part
 * (parts separated by "/" or "\").
 */
bool isInsideFolder(const QString &name);

} // namespace ArchiveLimits
