#!/usr/bin/env bash
# The creator's journey through the installed Windows application, under
# Wine, driven from outside as a person would: mouse and keyboard on the X
# display (xdotool), eyes through screenshots. Sign-in, the listings, the
# editors folder chosen on the settings page, "Prepare SDK" with the stand-in
# Unity editor (the SDK package, its import, the editor's start, the API key
# handed to it on port 9067), then, after a restart, "Close Unity".
#
# Usage: tests/windows/creator_journey.sh INSTALLER SHOTS_FOLDER FAKE_UNITY_EXE
# Needs what scripts/windows-lane.sh gives: VESK_SANDBOX_PORT and VESK_WINE.
# Binds port 9067 (the application does): run it in a network namespace of
# its own.
#
# The prefix and the display are set up as the buyer's journey's: a fresh
# prefix, an X server of its own with no window manager and no virtual
# desktop, Wine's windows managed (its default), so each Windows window,
# the folder dialogues too, is an X window of the client area alone.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
package=$1
fake_unity=$3
[[ -f $package ]] || { echo "no $package: was the Windows build packaged (cpack)?" >&2; exit 1; }
package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")
[[ -f $fake_unity ]] || { echo "no stand-in Unity editor at $fake_unity" >&2; exit 1; }
: "${VESK_SANDBOX_PORT:?creator_journey.sh: VESK_SANDBOX_PORT is not set (run it through scripts/windows-lane.sh)}"
mkdir -p "$2"
driver_shots=$(cd "$2" && pwd)
rm -f "$driver_shots"/*.png
driver_sandbox=http://127.0.0.1:$VESK_SANDBOX_PORT

work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-creator-journey.XXXXXX")
# No DLL path: the installed folder has to carry everything it needs, as on
# a machine with nothing else.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH WAYLAND_DISPLAY
source "$here/installed_application.sh" # wine, wineserver, install_application
source "$here/desktop_driver.sh"
source "$here/creator_journey_support.sh"
xvfb_pid= app_pid=
cleanup() {
  local status=$?
  ((status == 0)) || echo "creator journey: FAILED after ${SECONDS}s" >&2
  "$wineserver" -k >/dev/null 2>&1 || true
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/../../scripts/private-display.sh"
start_private_display "$work"

step() { driver_step=$1; echo "== $1 (${SECONDS}s): $2"; } # <name> <what it does>

step prefix "a fresh prefix, the application installed"
"$wine" wineboot -i >"$work/wineboot.log" 2>&1 && "$wineserver" -w ||
  { echo "could not set up a fresh prefix" >&2; cat "$work/wineboot.log" >&2; exit 1; }
install_application "$package" || fail "the installed executable after install_application $package"
exe=$(installed_executable_windows)
user_name=${USER:-$(id -un)}
drive_c=$WINEPREFIX/drive_c
# Where the application's temporary files go: the prefix's %TEMP%, as Qt
# writes it.
temp_windows=$("$wine" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
temp_windows=${temp_windows//\\//}

# The editors folder, as Unity Hub lays it out (a space in its name), with
# the stand-in editor and the libraries it was built against beside it, as
# Unity ships its own.
editors_windows='C:\Unity Editors'
editors=$drive_c/Unity\ Editors
unity_version=2022.3.22f1
editor_folder=$editors/$unity_version/Editor
mkdir -p "$editor_folder"
cp "$fake_unity" "$editor_folder/Unity.exe"
installed=$(installed_folder)
for dll in Qt6Core.dll Qt6Network.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  [[ -f $installed/$dll ]] || fail "$dll in the installed folder, for the stand-in editor"
  cp "$installed/$dll" "$editor_folder/"
done
record=$editor_folder/unity-record.jsonl
# The creator's Unity project.
project_windows="C:\\users\\$user_name\\Documents\\My Avatar"
mkdir -p "$drive_c/users/$user_name/Documents/My Avatar/Assets"
sandbox_post reset || fail "the stand-in servers' reset at $driver_sandbox"

servers=(VESK_SERVICE_API_URL="$driver_sandbox" VESK_VRCHAT_API_URL="$driver_sandbox/api/1"
  VESK_THUMBNAIL_CDN_URL="$driver_sandbox/cdn")
start_app() { # <extra environment...>
  # From its own folder, as its shortcut starts it.
  (cd "$installed" && exec env "${servers[@]}" "$@" "$wine" "$exe" >>"$work/app.log" 2>&1) &
  app_pid=$!
  wait_until 60 "the window titled \"Vesk Vovaredu\"" has_window "Vesk Vovaredu" || return 1
  app_window=$(window_titled "Vesk Vovaredu")
  # The first frame drawn: the home page's title is dark on light.
  wait_until 30 "the home page drawn" page_drawn
}
page_drawn() { [[ $(pixel_at "$app_window" 500 220) != "#000000" ]]; }
# A click on the main window, at a place of its page, given time to land.
click() { click_in_window "$app_window" "$1" "$2"; sleep 0.2; } # <x> <y>

step start "the installed executable started"
start_app VESK_FAKE_UNITY_CONNECT=1
shoot 01-home

step sign-in "the creator signed in"
click 39 171 # Profile
sleep 0.5
click 821 346 # Creator Login
sleep 1
click 655 309 # Username or email
type_text demo-creator
press Tab
type_text creator-pass
press Return
wait_until 20 "POST /login answered for demo-creator" log_has \
  'any(r["method"] == "POST" and r["path"] == "/login" and body_json(r) and body_json(r).get("username") == "demo-creator" for r in requests)'
sleep 1
shoot 02-signed-in
click 23 32 # back to the profile page, its rail now with the creator's pages

step listings "the avatars page with the creator's listings"
click 39 303 # Avatars
wait_until 20 "GET /avatars with the creator's session" log_has \
  'any(r["method"] == "GET" and r["path"] == "/avatars" and carries(r, state["issuedTokens"]["creatorSessions"]) for r in requests)'
# The five cards, drawn: the last one's "Prepare SDK" button in its place.
wait_until 15 "the listings' cards drawn" has_colour_near "$app_window" 520 470 "$button_colour"
shoot 03-listings

step editors-folder "the editors folder chosen on the settings page"
click 39 33 # Home
sleep 0.5
click 1243 27 # the gear
sleep 0.7
shoot 04-settings
click 811 125 # Select new location
wait_until 20 "the folder dialogue" folder_dialog_shown "Unity editor locations"
dialog=$(folder_dialog "Unity editor locations")
sleep 1
shoot 05-folder-dialog
answer_folder_dialog "$dialog" "$editors_windows"
wait_until 15 "the folder dialogue closed" folder_dialog_gone "Unity editor locations"
sleep 0.7
shoot 06-editors-folder
click 23 32 # back

step prepare "Prepare SDK for Quest Kitsune, for Android"
sandbox_clear_log
click 39 303 # Avatars, made afresh: it lists the editors again
wait_until 20 "GET /avatars" log_has 'any(r["path"] == "/avatars" for r in requests)'
sleep 1
click 372 36 # Unity Version:
sleep 0.7
shoot 07-versions
press Down Return
sleep 0.5
click 769 36 # Unity Build Target:
sleep 0.7
press Down Down Return
sleep 0.5
shoot 08-chosen
click 1166 179 # Quest Kitsune's "Prepare SDK"
wait_until 30 "GET /sdk/download/latest" log_has \
  'any(r["method"] == "GET" and r["path"] == "/sdk/download/latest" for r in requests)'
wait_until 30 "the folder dialogue" folder_dialog_shown "Unity Project Folder"
dialog=$(folder_dialog "Unity Project Folder")
sleep 1
shoot 09-project-dialog
answer_folder_dialog "$dialog" "$project_windows"
wait_until 30 "the editor's import run and start in $record" record_has 2 arguments
wait_until 30 "what the stand-in's SDK received on port 9067" record_has 1 receivedHex
sleep 1
shoot 10-connected

step arguments "the import run and the editor's start, exactly"
expect_project=${project_windows//\\//}
check_record "$record" "$temp_windows" "$expect_project" "$drive_c" android 102 ||
  fail "the arguments, working folders and hand-off message above"
no_overlay || fail "the \"Opening unity\" overlay gone once the SDK connected"

step close-unity "after a restart, Close Unity ends a started editor"
# The overlay offers "Close Unity" only until an SDK connects: the editor
# that ends by it is one that stays and never connects, which only the
# stand-in's environment, and so the application's, decides.
close_app
: >"$record"
sandbox_clear_log
start_app VESK_FAKE_UNITY_STAY=1
click 39 303 # Avatars: still signed in, from the Credential Manager
wait_until 20 "GET /avatars after the restart (still signed in)" log_has \
  'any(r["path"] == "/avatars" for r in requests) and not any(r["path"] == "/login" for r in requests)'
sleep 1
shoot 11-after-restart
click 372 36
sleep 0.7
press Down Return
sleep 0.5
click 1166 179
wait_until 30 "the folder dialogue" folder_dialog_shown "Unity Project Folder"
answer_folder_dialog "$(folder_dialog "Unity Project Folder")" "$project_windows"
wait_until 30 "the editor's start in $record" record_has 2 arguments
wait_until 15 "the started editor running" editor_running
sleep 1
shoot 12-opening-unity
has_overlay || fail "the \"Opening unity\" overlay while the editor has not connected"
check_record "$record" "$temp_windows" "$expect_project" "$drive_c" "" "" ||
  fail "the arguments for the project's own build target, above"
# The overlay's one button: the page's own are darkened under it, and
# the overlay's surface is within 3% of its fill.
read -r x y < <(colour_centre "$app_window" "$button_colour" 100 1%) || fail "the \"Close Unity\" button on the overlay"
click_at "$x" "$y" # Close Unity
wait_until 20 "the editor's process gone after Close Unity" editor_gone
wait_until 10 "the overlay gone after Close Unity" no_overlay
shoot 13-closed
close_app

echo "PASS: creator journey in ${SECONDS}s, screenshots in $driver_shots"
