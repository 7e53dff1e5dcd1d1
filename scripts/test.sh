#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and runs every test. The tests of the keychain token store
# talk to a real Secret Service: the run gets a private D-Bus session with a
# gnome-keyring daemon unlocked by a throwaway password.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${NOTES_BUILD_DIR:-$root/build}

"$root/scripts/build.sh"
exec dbus-run-session -- "$root/scripts/with-keyring.sh" \
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" 2> >(grep -v 'Failed to set fd limit' >&2)
