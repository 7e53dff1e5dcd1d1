#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command with a throwaway gnome-keyring daemon on the current D-Bus
# session (start it under dbus-run-session). The keyring lives in a temporary
# folder that is removed afterwards; the user's own keyring is never touched.
set -euo pipefail

work=$(mktemp -d)
trap 'kill "${GNOME_KEYRING_PID:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime" "$work/data"
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"

eval "$(printf 'throwaway-test-keyring' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL GNOME_KEYRING_PID

"$@"
