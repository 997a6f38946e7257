#!/usr/bin/env bash
# Runs a command on an X server of its own, started for it and ended after
# it. The window tests run side by side: on one shared screen a window that
# one test shows takes the keyboard focus from another test's window, and
# covers what a test that reads the screen expects to see.
#
#   scripts/with-display.sh build/tests/ui/tst_settings_page
#
# The command takes this process's place, so that whoever runs it (CTest
# ending a test that ran out of time) meets the command itself. Exits 1 when
# the server cannot be started.
set -euo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: $(basename "$0") command [arguments...]" >&2
    exit 2
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/vesk-display.XXXXXX")
xvfb_pid=
source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"
if ! start_private_display "$folder"; then
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$folder"
    exit 1
fi

# The server and its folder go once the command has ended, however it ends.
# Away from the command's output, which its reader reads to the end.
command_pid=$$
(
    while kill -0 "$command_pid" 2>/dev/null; do
        sleep 0.2
    done
    kill "$xvfb_pid" 2>/dev/null
    rm -rf "$folder"
) </dev/null >/dev/null 2>&1 &
exec "$@"
