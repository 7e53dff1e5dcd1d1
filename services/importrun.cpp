// SPDX-License-Identifier: MIT
#include "services/importrun.h"

#include "state/appstate.h"

bool ImportRun::hasStore(const AppState *state)
{
    if (state && state->notes() && state->notebooks() && state->attachments())
        return true;
    fail(QStringLiteral("The notes store is not open"));
    return false;
}
