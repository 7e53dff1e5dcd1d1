// SPDX-License-Identifier: MIT
#pragma once

#include <ZentFeedback/config.h>
#include <ZentUpdate/config.h>

#include <QString>

/**
 * Who this program is to the update and feedback libraries: its running
 * version and the two configuration records it hands them, made afresh on
 * every call. The application object and the Help menu's commands both use
 * them.
 */
namespace ReleaseConfig {

/// The running version, "major.minor.patch".
QString version();
/// The update library's configuration: the "notes" application on the "stable" channel,
/// its manifests under the release host's "/notes/stable/", and the running version.
ZentUpdate::Config update();
/// The feedback library's configuration: the "notes" tag and the feedback site.
ZentFeedback::Config feedback();

} // namespace ReleaseConfig
