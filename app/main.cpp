// SPDX-License-Identifier: MIT
// The program notes: Zentrio Notes, a search-first desktop note-taking application.
#include "app/application/application.h"

int main(int argc, char *argv[])
{
    Application application(argc, argv);
    return application.run();
}
