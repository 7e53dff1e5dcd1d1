// SPDX-License-Identifier: MIT
#pragma once

#include <ZentFeedback/config.h>
#include <ZentFeedback/zentfeedback_export.h>

#include <QUrl>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace ZentFeedback {

/**
 * The feedback page address: the base address with a path ending in "/" and
 * the single query item "tags"; any query of the base is dropped.
 */
ZENTFEEDBACK_EXPORT QUrl buildFeedbackUrl(const Config &config);

/**
 * Opens the feedback page in the default browser; false when no browser
 * could be started, so that the caller can give the user the address.
 * @p parent is not used.
 */
ZENTFEEDBACK_EXPORT bool openFeedback(const Config &config, QWidget *parent);

} // namespace ZentFeedback
