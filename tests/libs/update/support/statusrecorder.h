// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/statushandler.h>

#include <QStringList>

namespace UpdateTest {

/**
 * Records what a flow reports through its StatusHandler, in order, as
 * "progress:<text>", "done" and "brief:<text>:<milliseconds>".
 */
class StatusRecorder
{
public:
    ZentUpdate::StatusHandler handler();

    QStringList events;
};

} // namespace UpdateTest
