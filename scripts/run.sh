#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and starts notes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${NOTES_BUILD_DIR:-$root/build}

"$root/scripts/build.sh"
if [[ ! -x "$build/app/notes" ]]; then
    echo "run: the program notes is not built yet" >&2
    exit 1
fi
exec "$build/app/notes" "$@"
