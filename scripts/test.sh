#!/usr/bin/env bash
# Builds everything and runs every test: under a virtual X server (for the
# tests that need a window) and inside a private D-Bus session with an
# unlocked keyring (for the tests of the secure store).
#
# Then the sanitizer lane: the build of the sanitize preset (clang, address
# and undefined-behaviour sanitizers) runs the tests that need no window and
# a short run of each fuzz target. VESK_SANITIZE_LANE=0 leaves it out.
# Arguments go to the first lane's CTest. Both lanes run; the command fails
# when either does.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh
cmake --preset default
cmake --build --preset default
status=0
xvfb-run -a -s "-screen 0 1920x1080x24" bash scripts/with-keyring.sh ctest --preset default "$@" || status=$?

if [[ "${VESK_SANITIZE_LANE:-1}" != 0 ]]; then
    cmake --preset sanitize
    cmake --build --preset sanitize
    bash scripts/with-keyring.sh ctest --preset sanitize || status=$?
fi
exit "$status"
