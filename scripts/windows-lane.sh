#!/usr/bin/env bash
# The Windows lane: builds the Windows build (the windows preset, from the
# Windows SDK), lays out its installed folder, and runs its tests under Wine
# in a throw-away prefix on a private X server, against the stand-in servers
# of the Linux build running natively on loopback.
#
# Usage: scripts/windows-lane.sh [CTEST_ARGUMENTS...]
# (e.g. -R tst_services_secure_store), or scripts/windows-lane.sh --run COMMAND...
# to run one command in the lane's set-up instead of the tests (e.g.
# --run bash scripts/wine-run.sh build-windows/tst_widgets.exe -junitxml). Without a Windows SDK it says so in one line
# and succeeds: the SDK comes from VESK_WINDOWS_SDK, an earlier unpack in
# .deps/, or the tarball in ../shared/windows-sdk/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

tarball=$root/../shared/windows-sdk/vesk-windows-sdk-qt6.4.2-mingw.tar.xz
if [[ -n ${VESK_WINDOWS_SDK:-} ]]; then
  [[ -f $VESK_WINDOWS_SDK/mingw-w64-posix.cmake ]] ||
    { echo "Windows lane: VESK_WINDOWS_SDK=$VESK_WINDOWS_SDK holds no mingw-w64-posix.cmake" >&2; exit 1; }
  sdk=$VESK_WINDOWS_SDK
elif [[ -f $root/.deps/vesk-windows-sdk/mingw-w64-posix.cmake || -f $tarball ]]; then
  sdk=$root/.deps/vesk-windows-sdk # the configure step unpacks it there when needed
else
  echo "Windows lane skipped: no Windows SDK (VESK_WINDOWS_SDK is not set and $tarball is absent)"
  exit 0
fi

wine=${VESK_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
[[ -x $wine ]] || { echo "Windows lane: $wine not found (package wine64)" >&2; exit 1; }

echo "== Windows build"
build=${VESK_WINDOWS_BUILD_DIR:-build-windows}
cmake --preset windows -B "$build"
cmake --build "$build"
# The folder a Windows machine runs from, stripped, laid out afresh.
rm -rf "$build"/install
cmake --install "$build" --prefix "$build/install" --strip >"$build/install.log"
echo "Windows lane: installed folder $(du -sm "$build"/install | cut -f1) MB, $(find "$build"/install -type f | wc -l) files"
# The installer and the portable zip of the same folder (package/).
rm -rf "$build"/package
(cd "$build" && cpack >cpack.log) || { cat "$build"/cpack.log >&2; exit 1; }
for package in "$build"/package/*.exe "$build"/package/*.zip; do
  echo "Windows lane: $(basename "$package"), $(du -m "$package" | cut -f1) MB ($(stat -c %s "$package") bytes)"
done

# The stand-in servers run natively, from the Linux build, which also
# makes the executable and the comparison the installed folder's check
# photographs the Windows one beside.
[[ -f build/CMakeCache.txt ]] || cmake --preset default
cmake --build --preset default --target vesk_sandbox vesk_host vesk_compare_home_page
export VESK_LINUX_BUILD_DIR=$root/build

unset WAYLAND_DISPLAY
export WINEDEBUG=-all
# Wine must not offer to install Mono or Gecko into the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-windows-lane.XXXXXX")
export WINEPREFIX=$work/prefix
xvfb_pid= sandbox_pid=
cleanup() {
  WINEPREFIX=$work/prefix "$wineserver" -k >/dev/null 2>&1 || true
  [[ -n $sandbox_pid ]] && kill "$sandbox_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/scripts/private-display.sh"
start_private_display "$work"

echo "== Wine prefix $WINEPREFIX"
if ! "$wine" wineboot -i >"$work/wineboot.log" 2>&1 || ! "$wineserver" -w; then
  echo "Windows lane: could not set up the Wine prefix:" >&2
  cat "$work/wineboot.log" >&2
  exit 1
fi
# Windows in a virtual desktop: their states are then Wine's alone, as on
# Windows, and not synchronised back from the bare X server. Unmanaged: with
# no window manager to answer, Wine would wait 2 s at every hidden window.
# The prefix's desktop is made by the first process after these are
# written, hence the wait for the processes that wrote them to end.
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1920x1080 /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$wineserver" -w

"$root/build/sandbox/vesk_sandbox" --port 0 >"$work/sandbox.out" 2>"$work/sandbox.log" &
sandbox_pid=$!
for _ in $(seq 200); do
  grep -q '^VESK_THUMBNAIL_CDN_URL=' "$work/sandbox.out" 2>/dev/null && break
  sleep 0.05
done
port=$(sed -n 's/^VESK_SERVICE_API_URL=http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sandbox.out")
[[ -n $port ]] || { echo "Windows lane: the stand-in servers did not start" >&2; cat "$work/sandbox.log" >&2; exit 1; }
export VESK_SANDBOX_PORT=$port

# The build tree's programs find Qt and the mingw runtime on the DLL path;
# the installed folder needs neither (its own check uses a fresh prefix).
to_windows() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(to_windows "$sdk/bin");$(to_windows /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(to_windows /usr/x86_64-w64-mingw32/lib)"
export VESK_WINE=$wine

if [[ ${1:-} == --run ]]; then
  shift
  "$@"
  exit
fi

echo "== Tests under Wine (stand-in servers on 127.0.0.1:$port)"
# One at a time: they share the prefix, the display and the stand-in servers.
status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j1 --timeout 600 "$@" || status=$?
if [[ -s $build/not-under-wine.txt ]]; then
  echo "Windows lane: not run under Wine, and why:"
  sed '/^$/d; s/^/  /' "$build/not-under-wine.txt"
fi
# Cases a test leaves out where they have no meaning under Wine or on
# Windows say so themselves; a passing test's output is not shown above.
skipped=$(grep -h '^SKIP   : ' "$build/Testing/Temporary/LastTest.log" 2>/dev/null | tr -d '\r' | sort -u || true)
if [[ -n $skipped ]]; then
  echo "Windows lane: cases skipped inside the tests that ran, and why:"
  sed 's/^SKIP   : /  /' <<<"$skipped"
fi
exit "$status"
