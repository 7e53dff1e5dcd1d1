// SPDX-License-Identifier: MIT
#include <ZentUpdate/statushandler.h>

namespace ZentUpdate {

// Each callback is optional, and an unset one is skipped.
void StatusHandler::progress(const QString &text) const
{
    if (onProgress)
        onProgress(text);
}

void StatusHandler::done() const
{
    if (onDone)
        onDone();
}

void StatusHandler::brief(const QString &text, int milliseconds) const
{
    // brief() ends the progress state itself, so callers do not need to call done() first.
    done();
    if (onBrief)
        onBrief(text, milliseconds);
}

} // namespace ZentUpdate
