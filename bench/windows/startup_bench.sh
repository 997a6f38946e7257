#!/usr/bin/env bash
# The start-up benchmark of the Windows build under Wine, run in the Windows
# lane's set-up (its prefix, display and stand-in servers):
#
#   bash scripts/windows-lane.sh --run bash bench/windows/startup_bench.sh [runs=9]
#
# The application runs from the installed folder; the floors from a copy of
# it with their executables in place of the application's, so that both
# find the same DLLs, plug-ins, QML modules and qt.conf in the same layout.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/${VESK_WINDOWS_BUILD_DIR:-build-windows}
runs=${1:-9}
: "${WINEPREFIX:?run it through scripts/windows-lane.sh --run}"
: "${VESK_SANDBOX_PORT:?run it through scripts/windows-lane.sh --run}"

app="$build/install/Vesk Vovaredu.exe"
programs=$build/bench/windows/programs.sh # written by bench/windows/CMakeLists.txt
[[ -f $programs ]] || { echo "startup_bench.sh: $programs is missing (build $build first)" >&2; exit 1; }
source "$programs"
for file in "$app" "$runner" "$material_floor" "$bare_floor"; do
  [[ -f $file ]] || { echo "startup_bench.sh: $file is missing (build and install $build first)" >&2; exit 1; }
done
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")

floors=$build/bench/floors
rm -rf "$floors"
cp -a "$build/install" "$floors"
rm "$floors/Vesk Vovaredu.exe"
for floor in "$material_floor" "$bare_floor"; do
  # Stripped, as the installed executable is.
  "$strip" -o "$floors/$(basename "$floor")" "$floor"
done

# Signed out, against the stand-in servers, as a user's first start would be.
base=http://127.0.0.1:$VESK_SANDBOX_PORT
export VESK_SERVICE_API_URL=$base VESK_VRCHAT_API_URL=$base/api/1 VESK_THUMBNAIL_CDN_URL=$base/cdn
# Each program finds its DLLs in its own folder, as on a user's machine.
unset WINEPATH

to_windows() { printf 'Z:%s' "${1//\//\\}"; }
exec "${VESK_WINE:-/usr/lib/wine/wine64}" "$runner" "$runs" "$(to_windows "$app")" \
  "$(to_windows "$floors/$(basename "$material_floor")")" "$(to_windows "$floors/$(basename "$bare_floor")")"
