#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up what is missing, then configures and builds the tree in ./build
# (or $NOTES_BUILD_DIR).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${NOTES_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/fetch-fonts.sh" "$build/fonts"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -- -k 0
