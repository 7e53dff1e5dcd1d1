// SPDX-License-Identifier: MIT
#include "deltaembed.h"

namespace DeltaEmbed {

QString attachmentId(const QString &address)
{
    return isAttachmentAddress(address) ? address.mid(AttachmentAddressPrefix.size()) : address;
}

QString attachmentAddress(const QString &idOrAddress)
{
    return isAttachmentAddress(idOrAddress) ? idOrAddress : AttachmentAddressPrefix + idOrAddress;
}

bool isAttachmentAddress(const QString &text)
{
    return text.startsWith(AttachmentAddressPrefix, Qt::CaseSensitive);
}

} // namespace DeltaEmbed
