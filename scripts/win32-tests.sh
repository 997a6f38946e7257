#!/usr/bin/env bash
# Builds the Win32 tests with the mingw-w64 cross compiler and runs them under
# Wine in a throw-away prefix, without a display.
#
# Usage: scripts/win32-tests.sh [OUTPUT_DIR [TEST_NAME...]]
#
# Every tests/win32/tst_<name>.cpp is one test program. The sources it needs
# besides itself are listed, one per line and relative to the repository, in
# tests/win32/tst_<name>.sources; lines starting with "-" there are extra
# linker flags (e.g. -lole32) and "#" starts a comment. Each program prints
# "N passed, N failed" as its last line and exits non-zero on a failure.
#
# Environment: VESK_MINGW_CXX (compiler), VESK_WINE (the wine64 loader).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/win32-tests}
shift || true
cxx=${VESK_MINGW_CXX:-x86_64-w64-mingw32-g++}
wine=${VESK_WINE:-/usr/lib/wine/wine64}
wineserver=${VESK_WINESERVER:-$(dirname "$wine")/wineserver}

command -v "$cxx" >/dev/null || { echo "win32 lane: $cxx not found (package g++-mingw-w64-x86-64)" >&2; exit 2; }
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

# Headless: Wine must not reach for an X server, nor offer to install Mono
# or Gecko into the prefix.
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vesk-wine.XXXXXX")
export WINEPREFIX
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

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

  # Rebuild only when an input is newer than the program.
  local stale=1
  if [[ -f $exe ]]; then
    stale=0
    for src in "${sources[@]}" "$manifest" "$0"; do
      [[ -f $src && $src -nt $exe ]] && stale=1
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
  "$cxx" -std=c++20 -static -O1 -Wall -Wextra "${uses_wmain[@]}" "${includes[@]}" \
    -o "$exe.tmp" "${sources[@]}" "${flags[@]}" && mv "$exe.tmp" "$exe"
}

echo "== wine prefix $WINEPREFIX"
# The first start of a prefix takes a while; do it once for all tests.
if ! "$wine" wineboot -i >"$out/wineboot.log" 2>&1 || ! "$wineserver" -w; then
  echo "win32 lane: could not initialise the Wine prefix:" >&2
  cat "$out/wineboot.log" >&2
  exit 1
fi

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
