// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/config.h>
#include <ZentUpdate/statushandler.h>
#include <ZentUpdate/zentupdate_export.h>

#include <QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace ZentUpdate {

/**
 * After an upgrade: fetches the running version's release notes and, when
 * they arrive and @p parent still exists, shows them in a What's New dialog
 * (delete-on-close, not modal). Shows nothing when there are none. Returns at once.
 */
ZENTUPDATE_EXPORT void showWhatsNew(const Config &config, const QString &appName, QWidget *parent);

/**
 * The user's "What's New": shows the running version's release notes; when
 * there are none, the notes of a newer build with an offer to download it;
 * otherwise a brief "No release notes available" message through @p status.
 * Returns at once.
 */
ZENTUPDATE_EXPORT void showWhatsNewManual(const Config &config, const QString &appName,
                                          QWidget *parent, const StatusHandler &status);

} // namespace ZentUpdate
