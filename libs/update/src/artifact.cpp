// SPDX-License-Identifier: MIT
#include <ZentUpdate/artifact.h>

#include "webaddress.h"

namespace ZentUpdate {

bool Artifact::isValid() const
{
    // The two addresses come from the release host and go to the browser and
    // the network as they are, so only web addresses are acceptable.
    const bool notesAddressOk = releaseNotesUrl.isEmpty() || isAllowedWebAddress(releaseNotesUrl);
    return !version.isEmpty() && releasedAt.isValid() && url.isValid() && size > 0 &&
           sha256.size() == 64 && isAllowedWebAddress(url) && notesAddressOk;
}

} // namespace ZentUpdate
