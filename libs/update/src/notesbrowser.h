// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QTextBrowser;
QT_END_NAMESPACE

namespace ZentUpdate {

/**
 * Makes a release-notes view follow only its own anchors and web links.
 * Release notes come from the release host, so a link in them to a local
 * file or a custom scheme is refused (and logged) instead of opened.
 */
void restrictNotesLinks(QTextBrowser *browser);

} // namespace ZentUpdate
