#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Captures every account page and the share dialog, filled from the fake
# account server, in the light and the dark theme, into a folder (default
# ./build/account-screenshots). Needs the built account_preview and Xvfb
# (Debian xvfb); run after scripts/build.sh.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${NOTES_BUILD_DIR:-$root/build}
out=${1:-$build/account-screenshots}
preview="$build/tests/libs/account/account_preview"
mkdir -p "$out"

# name, then the preview's options
shots=(
    "profile --page profile"
    "group-owner --page group --role owner"
    "group-member --page group --role member"
    "group-none --page group --role none"
    "devices --page devices"
    "devices-empty --page devices --empty"
    "security --page security"
    "security-empty --page security --empty"
    "privacy-owner --page privacy --role owner"
    "privacy-member --page privacy --role member"
    "share --page share"
    "share-no-group --page share --role none --empty"
    "profile-offline --page profile --offline"
    "group-offline --page group --offline"
    "devices-offline --page devices --offline"
    "security-offline --page security --offline"
)
for scheme in light dark; do
    for shot in "${shots[@]}"; do
        read -r name options <<<"$shot"
        # shellcheck disable=SC2086 # the options are words on purpose
        NOTES_COLOR_SCHEME=$scheme xvfb-run -a -s "-screen 0 1280x900x24" \
            "$preview" $options --grab "$out/$name-$scheme.png" 2>/dev/null
    done
done
echo "Screenshots in $out"
