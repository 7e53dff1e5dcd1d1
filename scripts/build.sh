#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up what is missing, then configures and builds the tree in ./build
# (or $NOTES_BUILD_DIR).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${NOTES_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/fetch-fonts.sh" "$build/fonts"

# Configure every time: folders join the build when they gain a CMakeLists.txt,
# which an existing build tree would not notice on its own.
generator=()
[[ -f "$build/CMakeCache.txt" ]] || generator=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
cmake -S "$root" -B "$build" "${generator[@]}" >/dev/null
cmake --build "$build" -- -k 0
