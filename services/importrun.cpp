// SPDX-License-Identifier: MIT
#include "services/importrun.h"

#include "storage/notestore.h"

bool ImportRun::hasStore(const NoteStore *store)
{
    if (store && store->notes() && store->notebooks() && store->attachments())
        return true;
    fail(QStringLiteral("The notes store is not open"));
    return false;
}
