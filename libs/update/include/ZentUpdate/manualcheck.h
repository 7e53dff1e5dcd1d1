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
 * The user's "Check for Updates": reports progress through @p status, then
 * opens the update dialog (a child of @p parent, deleted on close) for a
 * newer build, or shows for 5000 ms that the application is up to date or
 * that the check failed. Returns at once.
 */
ZENTUPDATE_EXPORT void runManualCheck(const Config &config, const QString &appName, QWidget *parent,
                                      const StatusHandler &status);

} // namespace ZentUpdate
