#!/usr/bin/env bash
# Builds the Win32 tests with the mingw-w64 cross compiler and runs them under
# Wine in a throw-away prefix, on a private X server (Wine creates no
# top-level window without one).
#
# Usage: scripts/win32-tests.sh [OUTPUT_DIR [TEST_NAME...]]
#
# Every tests/win32/tst_<name>.cpp is one test program. The sources it needs
# besides itself are listed, one per line and relative to the repository, in
# tests/win32/tst_<name>.sources; lines starting with "-" there are extra
# linker flags (e.g. -lole32) and "#" starts a comment. A listed .rc file is
# compiled with windres and linked in; the packaged version reaches it
# through a generated vesk_version.h. Each program prints
# "N passed, N failed" as its last line and exits non-zero on a failure.
#
# Environment: VESK_MINGW_CXX (compiler), VESK_MINGW_WINDRES (resource
# compiler), VESK_WINE (the wine64 loader).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/win32-tests}
shift || true
cxx=${VESK_MINGW_CXX:-x86_64-w64-mingw32-g++}
wine=${VESK_WINE:-/usr/lib/wine/wine64}
wineserver=${VESK_WINESERVER:-$(dirname "$wine")/wineserver}
windres=${VESK_MINGW_WINDRES:-x86_64-w64-mingw32-windres}

command -v "$cxx" >/dev/null || { echo "win32 lane: $cxx not found (package g++-mingw-w64-x86-64)" >&2; exit 2; }
command -v "$windres" >/dev/null || { echo "win32 lane: $windres not found (package binutils-mingw-w64-x86-64)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "win32 lane: Xvfb not found (package xvfb)" >&2; exit 2; }
[[ -x $wine ]] || { echo "win32 lane: $wine not found (package wine64)" >&2; exit 2; }

mkdir -p "$out"
out=$(cd "$out" && pwd)

tests=()
if (($# > 0)); then
  for name in "$@"; do tests+=("$root/tests/win32/$name.cpp"); done
else
  shopt -s nullglob
  tests=("$root"/tests/win32/tst_*.cpp)
  shopt -u nullglob
fi
if ((${#tests[@]} == 0)); then
  echo "win32 lane: no tests in $root/tests/win32" >&2
  exit 1
fi

# Wine must not offer to install Mono or Gecko into the prefix.
unset WAYLAND_DISPLAY
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vesk-wine.XXXXXX")
export WINEPREFIX
xvfb_pid=
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# A private X server rather than the caller's: the caller's may be absent, or
# reset when its last client leaves. -noreset keeps it up between tests.
display_file=$WINEPREFIX/display
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $display_file ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -s $display_file ]]; then
  echo "win32 lane: Xvfb did not start:" >&2
  cat "$out/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$display_file")"

# The packaged version, written once in the top-level CMakeLists.txt, for the
# resource scripts: "1.1.1+1" gives the numbers 1,1,1,1.
package_version=$(sed -n 's/^set(VESK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$root/CMakeLists.txt")
version_core=${package_version%%+*}
version_build=${package_version#*+}
[[ $version_build == "$package_version" ]] && version_build=0
mkdir -p "$out/generated"
printf '#define VESK_VERSION_TEXT "%s"\n#define VESK_VERSION_NUMBERS %s,%s\n' \
  "$package_version" "${version_core//./,}" "$version_build" >"$out/generated/vesk_version.h.new"
# Rewritten only on a change, so that the programs are not rebuilt every run.
if cmp -s "$out/generated/vesk_version.h.new" "$out/generated/vesk_version.h"; then
  rm "$out/generated/vesk_version.h.new"
else
  mv "$out/generated/vesk_version.h.new" "$out/generated/vesk_version.h"
fi

build() {
  local test=$1 name exe manifest line
  name=$(basename "$test" .cpp)
  exe=$out/$name.exe
  manifest=${test%.cpp}.sources
  local sources=("$test") flags=() includes=()
  if [[ -f $manifest ]]; then
    while IFS= read -r line || [[ -n $line ]]; do
      line=${line%%#*}
      line=${line#"${line%%[![:space:]]*}"}
      line=${line%"${line##*[![:space:]]}"}
      [[ -z $line ]] && continue
      if [[ $line == -* ]]; then
        flags+=("$line")
      else
        [[ -f $root/$line ]] || { echo "$name: $manifest names missing $line" >&2; return 1; }
        sources+=("$root/$line")
      fi
    done <"$manifest"
  fi
  # A test includes the headers of the files it tests by their bare names.
  local src dir
  for src in "${sources[@]}"; do
    dir=$(dirname "$src")
    [[ " ${includes[*]} " == *" -I$dir "* ]] || includes+=("-I$dir")
  done
  local uses_wmain=()
  grep -qE '\bwmain\s*\(' "$test" && uses_wmain=(-municode)
  local resources=() compiled=() rc
  for src in "${sources[@]}"; do
    [[ $src == *.rc ]] && resources+=("$src") || compiled+=("$src")
  done

  # Rebuild only when an input is newer than the program.
  local stale=1
  if [[ -f $exe ]]; then
    stale=0
    for src in "${sources[@]}" "$manifest" "$0" "$out/generated/vesk_version.h"; do
      [[ -f $src && $src -nt $exe ]] && stale=1
    done
    # So do the files a resource script pulls in beside it.
    for rc in "${resources[@]}"; do
      for src in "$(dirname "$rc")"/*; do
        [[ -f $src && $src -nt $exe ]] && stale=1
      done
    done
    # Headers beside the sources count as inputs too.
    for dir in "${includes[@]}"; do
      for src in "${dir#-I}"/*.h; do
        [[ -f $src && $src -nt $exe ]] && stale=1
      done
    done
  fi
  ((stale)) || return 0
  echo "== build $name"
  for rc in "${resources[@]}"; do
    "$windres" -I "$(dirname "$rc")" -I "$out/generated" -O coff -i "$rc" -o "$out/$name.$(basename "$rc").o" ||
      return 1
    compiled+=("$out/$name.$(basename "$rc").o")
  done
  "$cxx" -std=c++20 -static -O1 -Wall -Wextra "${uses_wmain[@]}" "${includes[@]}" \
    -o "$exe.tmp" "${compiled[@]}" "${flags[@]}" && mv "$exe.tmp" "$exe"
}

echo "== wine prefix $WINEPREFIX"
# The first start of a prefix takes a while; do it once for all tests.
if ! "$wine" wineboot -i >"$out/wineboot.log" 2>&1 || ! "$wineserver" -w; then
  echo "win32 lane: could not initialise the Wine prefix:" >&2
  cat "$out/wineboot.log" >&2
  exit 1
fi
# Windows in a virtual desktop: the window states are then Wine's alone, as
# on Windows, and not synchronised back from the bare X server.
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1920x1080 /f >>"$out/wineboot.log" 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$out/wineboot.log" 2>&1

failed=()
for test in "${tests[@]}"; do
  name=$(basename "$test" .cpp)
  if [[ ! -f $test ]]; then
    echo "$name: no such test" >&2
    failed+=("$name")
    continue
  fi
  if ! build "$test"; then
    echo "$name: build failed" >&2
    failed+=("$name")
    continue
  fi
  echo "== run $name"
  log=$out/$name.log
  status=0
  (cd "$out" && timeout 300 "$wine" "$out/$name.exe") >"$log" 2>&1 || status=$?
  cat "$log"
  # A program that crashed or hung never prints its tally.
  if ((status != 0)) || ! tail -n 1 "$log" | tr -d '\r' | grep -qE '^[0-9]+ passed, 0 failed$'; then
    echo "$name: FAILED (exit $status)" >&2
    failed+=("$name")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "win32 lane: ${#failed[@]} of ${#tests[@]} failed: ${failed[*]}" >&2
  exit 1
fi
echo "win32 lane: all ${#tests[@]} passed"
