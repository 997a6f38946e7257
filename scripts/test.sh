#!/usr/bin/env bash
# Builds everything and runs every test: under a virtual X server (for the
# tests that need a window) and inside a private D-Bus session with an
# unlocked keyring (for the tests of the secure store).
#
# First the release build and its Debian package (cpack), which the first
# lane's test tests/package checks.
#
# Then the Windows lane (scripts/windows-lane.sh): the Windows build from
# the Windows SDK, its installed folder, and its tests under Wine against
# the first lane's stand-in servers. Without the SDK it says so in one line.
# VESK_WINDOWS_LANE=0 leaves it out.
#
# Then the sanitizer lane: the build of the sanitize preset (clang, address
# and undefined-behaviour sanitizers) runs the tests that need no window and
# a short run of each fuzz target. VESK_SANITIZE_LANE=0 leaves it out.
# Arguments go to the first lane's CTest. The package step and every lane
# run; the command fails when any of them does.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

# What each step took, printed at the end.
timings=()
step_began=$SECONDS
step_done() {
    timings+=("$1: $((SECONDS - step_began)) s")
    step_began=$SECONDS
}

bash scripts/setup.sh
status=0
# A full run from a fresh clone leaves about 8 GB of builds here; a disk that
# fills up half-way shows only as a failed link, so say it at the start.
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [[ "$free_kb" =~ ^[0-9]+$ ]] && ((free_kb < 10 * 1024 * 1024)); then
    echo "test.sh: only $((free_kb / 1024 / 1024)) GB free on this disk; a full run needs about 10 GB" >&2
fi
step_done "set-up"
# The Debian package of the release build, which the first lane's package
# test checks. The old one goes first: a failed build must not leave it to
# pass the test.
rm -f build-release/*.deb
{ cmake --preset release && cmake --build --preset release && (cd build-release && cpack -G DEB); } || status=$?
step_done "release build and its package"

cmake --preset default
cmake --build --preset default
xvfb-run -a -s "-screen 0 1920x1080x24" bash scripts/with-keyring.sh ctest --preset default "$@" || status=$?
step_done "first lane (build and tests)"

if [[ "${VESK_WINDOWS_LANE:-1}" != 0 ]]; then
    bash scripts/windows-lane.sh || status=$?
    step_done "Windows lane (build, installed folder, tests under Wine)"
fi

if [[ "${VESK_SANITIZE_LANE:-1}" != 0 ]]; then
    cmake --preset sanitize
    cmake --build --preset sanitize
    bash scripts/with-keyring.sh ctest --preset sanitize || status=$?
    step_done "sanitizer lane (build and tests)"
fi
printf '%s\n' "Time taken:" "${timings[@]/#/  }" "  in all: $SECONDS s"
exit "$status"
