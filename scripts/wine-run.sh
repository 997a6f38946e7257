#!/usr/bin/env bash
# Runs one program of the Windows build under Wine: the Windows build's
# CTest runs every test program through it (CMAKE_CROSSCOMPILING_EMULATOR).
# The lane (scripts/windows-lane.sh) gives it the prefix, the display and
# the DLL path (WINEPREFIX, DISPLAY, WINEPATH).
#
# Wine drops the variables whose names begin with QT_ on the way into a
# Windows process, but reads the prefix's HKCU\Environment at every start:
# those a test sets (the platform plugin, the Qt Quick backend) are written
# there, and the ones an earlier test set and this one does not are removed.
set -euo pipefail
wine=${VESK_WINE:-/usr/lib/wine/wine64}
: "${WINEPREFIX:?wine-run.sh: WINEPREFIX is not set (run it through scripts/windows-lane.sh)}"
: "${DISPLAY:?wine-run.sh: DISPLAY is not set}"

# Without a console (a pipe is none) Qt's messages and the test logger's
# report go to the debugger output; this sends them to the standard streams.
export QT_FORCE_STDERR_LOGGING=1

names=$WINEPREFIX/vesk-qt-variables      # what the prefix holds now
next=$WINEPREFIX/vesk-qt-variables.reg
env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*$/\1/p' | sort >"$names.wanted"
{
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Environment]\r\n'
  while IFS= read -r name; do
    value=${!name}
    value=${value//\\/\\\\}
    printf '"%s"="%s"\r\n' "$name" "${value//\"/\\\"}"
  done <"$names.wanted"
  [[ -f $names ]] && comm -23 "$names" "$names.wanted" | while IFS= read -r name; do
    printf '"%s"=-\r\n' "$name"
  done
} >"$next"
if ! cmp -s "$next" "$next.done"; then
  "$wine" reg import "Z:${next//\//\\}" >/dev/null 2>&1 ||
    { echo "wine-run.sh: could not write the QT_ variables into the prefix" >&2; exit 125; }
  mv "$next" "$next.done"
  mv "$names.wanted" "$names"
fi
exec "$wine" "$@"
