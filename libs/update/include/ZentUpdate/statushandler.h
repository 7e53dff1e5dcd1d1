// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/zentupdate_export.h>

#include <QString>

#include <functional>

namespace ZentUpdate {

/**
 * Where the manual flows report: the caller's status display. Any of the
 * three functions may be empty; calls on an empty one do nothing. The library
 * keeps its own copy for as long as a flow runs.
 */
struct ZENTUPDATE_EXPORT StatusHandler
{
    /** Show a lasting progress text. */
    std::function<void(const QString &)> onProgress;
    /** End the progress display. */
    std::function<void()> onDone;
    /** Show a text for the given number of milliseconds. */
    std::function<void(const QString &, int)> onBrief;

    void progress(const QString &text) const;
    void done() const;
    /** Ends a progress display first (onDone), then shows the text. */
    void brief(const QString &text, int milliseconds) const;
};

} // namespace ZentUpdate
