#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts the embedded fonts into <dest>: IBM Plex Sans and IBM Plex Mono from the
# npm registry at pinned versions (checked against their published integrity).
# Nothing is fetched when the files are already there.
set -euo pipefail

dest=${1:?usage: fetch-fonts.sh <destination folder>}
mkdir -p "$dest"

sans_pkg="@expo-google-fonts/ibm-plex-sans@0.4.1"
sans_sri="sha512-allsuhZbvKoKDTB/U8creFVYYzhI97Nw9MgyyNjFzqISNc/sURpA7ZY37Rr+IRI567OV9BWQ/ioUCjAQrVGRbw=="
mono_pkg="@expo-google-fonts/ibm-plex-mono@0.4.1"
mono_sri="sha512-/yYz1mPZq8Nd4tSiH0SBDPEdJUqiOGBwVgSrQvLuw7SPh6C7ezBzmi6eFyHY4QaQwjHDmOLSBKsxzq8ZDFXVAg=="

# file in the package -> name in <dest>
sans_files=(
    "400Regular/IBMPlexSans_400Regular.ttf:IBMPlexSans.ttf"
    "400Regular_Italic/IBMPlexSans_400Regular_Italic.ttf:IBMPlexSans-Italic.ttf"
    "500Medium/IBMPlexSans_500Medium.ttf:IBMPlexSans-Medium.ttf"
    "600SemiBold/IBMPlexSans_600SemiBold.ttf:IBMPlexSans-SemiBold.ttf"
    "700Bold/IBMPlexSans_700Bold.ttf:IBMPlexSans-Bold.ttf"
)
mono_files=(
    "500Medium/IBMPlexMono_500Medium.ttf:IBMPlexMono-Medium.ttf"
)

have_all() {
    local entry
    for entry in "${sans_files[@]}" "${mono_files[@]}"; do
        [[ -s "$dest/${entry#*:}" ]] || return 1
    done
}

# unpack <package> <expected integrity> <entries...>
unpack() {
    local pkg=$1 sri=$2
    shift 2
    local work
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN
    local tarball
    if ! tarball=$(cd "$work" && npm pack --silent "$pkg" 2>"$work/npm.log" | tail -n 1) ||
        [[ -z "$tarball" || ! -s "$work/$tarball" ]]; then
        cat "$work/npm.log" >&2
        echo "fetch-fonts: could not download $pkg from the npm registry" >&2
        return 1
    fi
    local actual
    actual="sha512-$(openssl dgst -sha512 -binary "$work/$tarball" | base64 -w0)"
    if [[ "$actual" != "$sri" ]]; then
        echo "fetch-fonts: $pkg does not match its pinned integrity" >&2
        return 1
    fi
    tar -xzf "$work/$tarball" -C "$work"
    local entry
    for entry in "$@"; do
        install -m 0644 "$work/package/${entry%%:*}" "$dest/${entry#*:}"
    done
    install -m 0644 "$work/package/LICENSE" "$dest/LICENSE-${pkg//[@\/]/_}" 2>/dev/null || true
}

have_all && exit 0

unpack "$sans_pkg" "$sans_sri" "${sans_files[@]}"
unpack "$mono_pkg" "$mono_sri" "${mono_files[@]}"
