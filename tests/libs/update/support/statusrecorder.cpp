// SPDX-License-Identifier: MIT
#include "statusrecorder.h"

namespace UpdateTest {

// Each callback captures this, so the recorder must outlive every flow holding the returned
// handler. Events are appended in the order the callbacks fire.
ZentUpdate::StatusHandler StatusRecorder::handler()
{
    ZentUpdate::StatusHandler status;
    status.onProgress = [this](const QString &text) {
        events.append("progress:" + text);
    };
    status.onDone = [this] {
        events.append(QStringLiteral("done"));
    };
    status.onBrief = [this](const QString &text, int milliseconds) {
        events.append(QStringLiteral("brief:%1:%2").arg(text).arg(milliseconds));
    };
    return status;
}

} // namespace UpdateTest
