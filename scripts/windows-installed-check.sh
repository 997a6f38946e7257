#!/usr/bin/env bash
# The installed Windows folder on a machine with nothing else: a fresh Wine
# prefix, no DLL path, only the folder itself. Checks its first frame, then
# photographs its home page and compares it with the Linux build's, both
# against the same stand-in servers.
#
# Usage: scripts/windows-installed-check.sh INSTALLED_FOLDER SHOTS_FOLDER
# Needs what scripts/windows-lane.sh gives: VESK_SANDBOX_PORT,
# VESK_LINUX_BUILD_DIR (the Linux build, with the executable and
# vesk_compare_home_page), VESK_WINE. Both windows are photographed on an X
# server of this script's own, with no window manager and nothing else
# shown, so that no other window can cover them.
set -euo pipefail
installed=$(cd "$1" && pwd)
shots=$2
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
wine=${VESK_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
: "${VESK_SANDBOX_PORT:?}" "${VESK_LINUX_BUILD_DIR:?}"
linux_exe="$VESK_LINUX_BUILD_DIR/host/Vesk Vovaredu"
compare="$VESK_LINUX_BUILD_DIR/tests/windows/vesk_compare_home_page"
exe="$installed/Vesk Vovaredu.exe"
[[ -f $exe ]] || { echo "no $exe: was the Windows build installed?" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-installed.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
apps=()
xvfb_pid=
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  for pid in "${apps[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"
start_private_display "$work"
"$wine" wineboot -i >"$work/wineboot.log" 2>&1 && "$wineserver" -w ||
  { echo "could not set up a fresh prefix" >&2; cat "$work/wineboot.log" >&2; exit 1; }

failed=0
echo "== first frame of the installed folder"
out=$(VESK_EXIT_AFTER_FIRST_FRAME=1 timeout 120 "$wine" "$exe" 2>"$work/first-frame.err") && code=0 || code=$?
if [[ $code != 0 || $(printf '%s' "$out" | tr -d '\r') != *first-frame* ]]; then
  echo "FAIL: exit code $code, printed: $out" >&2
  cat "$work/first-frame.err" >&2
  failed=1
else
  echo "PASS: printed \"first-frame\" and ended with 0"
fi

echo "== the executable's own resources, read back from the installed file"
windres=${VESK_MINGW_WINDRES:-x86_64-w64-mingw32-windres}
version=$(sed -n 's/^set(VESK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
resources=$("$windres" -J coff -O rc -i "$exe" 2>/dev/null) || resources=
for wanted in "VALUE \"ProductVersion\", \"$version\"" "VALUE \"FileVersion\", \"$version\"" \
    "VALUE \"OriginalFilename\", \"Vesk Vovaredu.exe\"" "1 24 /* RT_MANIFEST */" "101 14 /* RT_GROUP_ICON */"; do
  if grep -qF "$wanted" <<<"$resources"; then
    echo "PASS: $wanted"
  else
    echo "FAIL: no $wanted in the executable's resources" >&2
    failed=1
  fi
done

# Both windows on the same bare X server, one after the other, each given
# time to ask the stand-in servers for the version and settle.
servers=(VESK_SERVICE_API_URL=http://127.0.0.1:$VESK_SANDBOX_PORT
  VESK_VRCHAT_API_URL=http://127.0.0.1:$VESK_SANDBOX_PORT/api/1
  VESK_THUMBNAIL_CDN_URL=http://127.0.0.1:$VESK_SANDBOX_PORT/cdn)
photograph() { # <output>
  local id= candidate
  for _ in $(seq 240); do
    for candidate in $(xwininfo -root -tree | grep -F '"Vesk Vovaredu": ("' | grep -v ' 1x1+' | awk '{print $1}'); do
      if xwininfo -id "$candidate" | grep -q 'Map State: IsViewable'; then id=$candidate; break; fi
    done
    [[ -n $id ]] && break
    sleep 0.25
  done
  [[ -n $id ]] || { echo "FAIL: no window titled Vesk Vovaredu for $1" >&2; return 1; }
  sleep 4
  import -window "$id" "$1"
}

echo "== the home page, Windows beside Linux"
env "${servers[@]}" "$wine" "$exe" >"$work/windows.log" 2>&1 &
apps+=($!)
photograph "$shots/home-windows.png" || failed=1
"$wineserver" -k >/dev/null 2>&1 || true
wait "${apps[-1]}" 2>/dev/null || true

home=$work/linux-home
mkdir -p -m 700 "$home/run"
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$DISPLAY" \
  QT_QUICK_BACKEND=software "${servers[@]}" "$linux_exe" >"$work/linux.log" 2>&1 &
apps+=($!)
photograph "$shots/home-linux.png" || failed=1
kill "${apps[-1]}" 2>/dev/null || true

if [[ -f $shots/home-windows.png && -f $shots/home-linux.png ]]; then
  "$compare" "$shots/home-linux.png" "$shots/home-windows.png" || failed=1
fi
exit "$failed"
