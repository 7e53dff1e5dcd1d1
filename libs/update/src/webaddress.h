// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

namespace ZentUpdate {

/**
 * Whether an address that came from the release host may be handed to the
 * browser or the network: https, or http to this machine only. A file:,
 * custom-scheme or relative address would open a local file or application.
 */
bool isAllowedWebAddress(const QUrl &url);

} // namespace ZentUpdate
