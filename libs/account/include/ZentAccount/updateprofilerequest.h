// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/zentaccount_export.h>

#include <QJsonObject>
#include <QString>

#include <optional>

namespace ZentAccount {

/** The changes to a profile; only the members that hold a value are sent. */
struct ZENTACCOUNT_EXPORT UpdateProfileRequest
{
    std::optional<QString> displayName;
    std::optional<QString> language;
    std::optional<QString> timezone;

    QJsonObject toJson() const;
};

} // namespace ZentAccount
