// SPDX-License-Identifier: MIT
// The program notes: Zentrio Notes, a search-first desktop note-taking application.
#include "app/application/application.h"
#include "app/application/endsignals.h"

int main(int argc, char *argv[])
{
    // Before anything else: a logout or a Ctrl+C while the program starts ends it as Quit
    // does, once it has started, rather than killing it.
    EndSignals::catchFromNow();
    Application application(argc, argv);
    return application.run();
}
