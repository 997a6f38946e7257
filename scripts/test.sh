#!/usr/bin/env bash
# Builds everything and runs every test: under a virtual X server (for the
# tests that need a window) and inside a private D-Bus session with an
# unlocked keyring (for the tests of the secure store).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh
cmake --preset default
cmake --build --preset default
xvfb-run -a -s "-screen 0 1920x1080x24" bash scripts/with-keyring.sh ctest --preset default "$@"
