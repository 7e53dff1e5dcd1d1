// SPDX-License-Identifier: MIT
#include <ZentAccount/sharemember.h>
#include <ZentAccount/sharingbackend.h>

namespace ZentAccount {

bool ShareMember::isOwner() const
{
    // An exact, case-sensitive match on "owner"; showShares leaves such members out of the list.
    return permission == QLatin1String("owner");
}

SharingBackend::SharingBackend(QObject *parent) : QObject(parent) {}

SharingBackend::~SharingBackend() = default;

} // namespace ZentAccount
