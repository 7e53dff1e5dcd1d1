// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * Puts a file that was made in a temporary folder onto the path the user chose:
 * the bytes are written beside the target and renamed over it only when all of
 * them are there, so a failure leaves the target as it was. Works across file
 * systems, unlike a rename.
 */
class FileSaver
{
public:
    /// Copies `from` onto `to`; on failure `errorText` says why and `to` is untouched.
    static bool copy(const QString &from, const QString &to, QString *errorText);
};
