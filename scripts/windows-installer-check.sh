#!/usr/bin/env bash
# The installer on a machine with nothing else: a fresh Wine prefix, no DLL
# path. Installs an earlier version and then this one over it, silently;
# checks the files, the Start menu shortcut and the registry; starts the
# installed executable and sees it register the web-link scheme; opens a
# link the way Windows does and sees the running window take it; then
# uninstalls and checks that all of it is gone.
#
# Usage: scripts/windows-installer-check.sh INSTALLER ZIP PROJECT_NSI SHOTS_FOLDER
# PROJECT_NSI is the script CPack gave makensis for INSTALLER: the earlier
# version is made from it, with a file of its own that this one lacks.
# Needs VESK_SANDBOX_PORT (the stand-in servers, from scripts/windows-lane.sh).
set -euo pipefail
installer=$(realpath "$1")
zip=$(realpath "$2")
project_nsi=$(realpath "$3")
shots=$4
mkdir -p "$shots"
: "${VESK_SANDBOX_PORT:?}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../tests/windows/installed_application.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-installer.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
app_pid= xvfb_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  "$wineserver" -k >/dev/null 2>&1 || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/private-display.sh"
start_private_display "$work"
"$wine" wineboot -i >"$work/wineboot.log" 2>&1 && "$wineserver" -w ||
  { echo "could not set up a fresh prefix" >&2; cat "$work/wineboot.log" >&2; exit 1; }

failed=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*" >&2; failed=1; }
check() { # <description> <command...>
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

folder=$(installed_folder)
exe_windows=$(installed_executable_windows)
folder_windows=${exe_windows%\\*}
user_folder=$WINEPREFIX/drive_c/users/${USER:-$(id -un)}
shortcut="$user_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vesk Vovaredu.lnk"
cache="$user_folder/AppData/Local/Vesk/Vesk Vovaredu/cache"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vesk Vovaredu'
scheme_key='HKCU\Software\Classes\vovaredu'
scheme_command_key="$scheme_key\\shell\\open\\command"
wanted_command="\"$exe_windows\" \"%1\""
version=$(sed -n 's/^set(VESK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$here/../CMakeLists.txt")

# One value of a key, as `reg query` prints it (empty when absent).
reg_value() { # <key> <name, or "" for the default value>
  local out
  if [[ -z $2 ]]; then
    out=$("$wine" reg query "$1" /ve 2>/dev/null) || return 0
  else
    out=$("$wine" reg query "$1" /v "$2" 2>/dev/null) || return 0
  fi
  tr -d '\r' <<<"$out" | sed -n 's/^    .*    REG_[A-Z_]*    \(.*\)$/\1/p' | head -n 1
}
key_exists() { "$wine" reg query "$1" >/dev/null 2>&1; }
value_is() { # <key> <name> <wanted>
  local got
  got=$(reg_value "$1" "$2")
  [[ $got == "$3" ]] || { echo "  $1 ${2:-(default)}: \"$got\", wanted \"$3\"" >&2; return 1; }
}

# The files the installed folder holds beside those of the portable zip:
# the same, and the uninstaller.
same_files_as_zip() {
  diff <(cmake -E tar tf "$zip" | tr -d '\r' | grep -v '/$' | sed 's|^[^/]*/||' | sort) \
       <(cd "$folder" && find . -type f ! -name Uninstall.exe | sed 's|^\./||' | sort) >"$work/files.diff" ||
    { echo "  installed folder and zip differ:" >&2; head -n 20 "$work/files.diff" >&2; return 1; }
}
# A shell link holds its target's path in UTF-16.
shortcut_names_the_executable() {
  local text
  text=$(strings -el "$shortcut"; strings -a "$shortcut") && grep -qF "$exe_windows" <<<"$text"
}

echo "== an earlier version, installed silently"
# The earlier version: the same script under an older version, carrying a
# file this version no longer has, and zlib for a quicker build.
earlier=$work/earlier
mkdir -p "$earlier"
staged=$(sed -n 's/^!define INST_DIR "\(.*\)"$/\1/p' "$project_nsi")
cp -al "$staged" "$earlier/files"
echo "only in the earlier version" >"$earlier/files/earlier-only.dll"
sed -e "s|^!define INST_DIR .*|!define INST_DIR \"$earlier/files\"|" \
    -e 's|^!define APP_VERSION .*|!define APP_VERSION "1.1.0+1"|' \
    -e "s|^OutFile .*|OutFile \"$earlier/setup.exe\"|" \
    -e 's|^SetCompressor .*|SetCompressor zlib|' \
    -e 's|^  Delete "\$INSTDIR\\\${UNINSTALLER}"$|  Delete "$INSTDIR\\earlier-only.dll"\n&|' \
    "$project_nsi" >"$earlier/project.nsi"
makensis -V2 "$earlier/project.nsi" >"$earlier/makensis.log" 2>&1 ||
  { cat "$earlier/makensis.log" >&2; exit 1; }
check "the earlier version installs silently (exit code 0)" "$wine" "$earlier/setup.exe" /S
"$wineserver" -w
check "the earlier version is in place (its own file, version 1.1.0+1)" \
  eval '[[ -f $folder/earlier-only.dll ]] && value_is "$uninstall_key" DisplayVersion 1.1.0+1'
mkdir -p "$cache/thumbnails"
echo kept >"$cache/thumbnails/kept"

echo "== this version over it, silently"
code=0
"$wine" "$installer" /S || code=$?
"$wineserver" -w
check "the installer ends with 0 (it gave $code)" test "$code" = 0
check "the installed folder holds the zip's files and the uninstaller, nothing of the earlier version" same_files_as_zip
check "the uninstaller is in the folder" test -f "$folder/Uninstall.exe"
check "the Start menu shortcut names the installed executable" shortcut_names_the_executable
check "the uninstall entry: display name" value_is "$uninstall_key" DisplayName "Vesk Vovaredu"
check "the uninstall entry: version $version" value_is "$uninstall_key" DisplayVersion "$version"
check "the uninstall entry: publisher" value_is "$uninstall_key" Publisher "Vesk"
check "the uninstall entry: icon" value_is "$uninstall_key" DisplayIcon "\"$exe_windows\",0"
check "the uninstall entry: uninstaller" value_is "$uninstall_key" UninstallString "\"$folder_windows\\Uninstall.exe\""
check "the uninstall entry: silent uninstaller" value_is "$uninstall_key" QuietUninstallString "\"$folder_windows\\Uninstall.exe\" /S"
check "the uninstall entry: where it is" value_is "$uninstall_key" InstallLocation "$folder_windows"
check "the installer registers the scheme for links opened before the first start" \
  value_is "$scheme_command_key" "" "$wanted_command"
check "replacing the earlier version kept the cache" test -f "$cache/thumbnails/kept"

echo "== the installed executable registers the scheme at start"
"$wine" reg delete "$scheme_key" /f >/dev/null 2>&1
"$wineserver" -w
servers=(VESK_SERVICE_API_URL=http://127.0.0.1:$VESK_SANDBOX_PORT
  VESK_VRCHAT_API_URL=http://127.0.0.1:$VESK_SANDBOX_PORT/api/1
  VESK_THUMBNAIL_CDN_URL=http://127.0.0.1:$VESK_SANDBOX_PORT/cdn)
sandbox=http://127.0.0.1:$VESK_SANDBOX_PORT
curl -sf -X POST "$sandbox/__sandbox/reset" >/dev/null
env "${servers[@]}" "$wine" "$folder/Vesk Vovaredu.exe" >"$work/app.log" 2>&1 &
app_pid=$!
registered=
for _ in $(seq 240); do
  [[ $(reg_value "$scheme_command_key" "") == "$wanted_command" ]] && { registered=1; break; }
  sleep 0.25
done
check "the scheme's command names the installed executable" test -n "$registered"
check "the scheme is marked as a URL protocol" key_exists "$scheme_key"

echo "== a link opened through the registered command reaches the running window"
viewable_windows() {
  local id count=0
  for id in $(xwininfo -root -tree | grep -F '"Vesk Vovaredu": ("' | grep -v ' 1x1+' | awk '{print $1}'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && count=$((count + 1))
  done
  echo "$count"
}
# The copies of the installed executable running in this prefix.
# The processes running the installed executable: those that have mapped
# it from this prefix's folder, however Wine names them (a start by the
# shell shows its Windows command line).
running_copies() {
  local pid count=0
  for pid in $(pgrep -f 'Vesk Vovaredu' || true); do
    grep -qF "$folder/Vesk Vovaredu.exe" "/proc/$pid/maps" 2>/dev/null && count=$((count + 1))
  done
  echo "$count"
}
link_code=NEBULA-0006-FREE
export "${servers[@]}"
check "the shell's start of a link ends with 0" open_link "vovaredu://vesk/upload/$link_code"
asked=
for _ in $(seq 240); do
  curl -sf "$sandbox/__sandbox/requests" | grep -qF "\"/link/avatar/$link_code\"" && { asked=1; break; }
  sleep 0.25
done
check "the quick-upload page asked for the link's code" test -n "$asked"
for _ in $(seq 80); do [[ $(running_copies) == 1 ]] && break; sleep 0.25; done
check "one copy of the application runs (the link's start handed it over and ended)" test "$(running_copies)" = 1
check "one window shows" test "$(viewable_windows)" = 1
sleep 1
import -window root "$shots/installed-link.png"

echo "== the installer and uninstaller refuse to touch a running copy"
code=0
"$wine" "$installer" /S || code=$?
check "installing over a running copy ends with 2 (it gave $code), the copy untouched" \
  eval '[[ $code == 2 && $(running_copies) == 1 ]] && same_files_as_zip'
# In place (_?=), as the installer runs it, so that its exit code is its
# own. The uninstaller reads "_?=" only unquoted, to the end of its command
# line; Wine quotes an argument holding a space, so the path goes in words.
code=0
read -ra in_place <<<"_?=$folder_windows"
"$wine" "$folder/Uninstall.exe" /S "${in_place[@]}" || code=$?
check "uninstalling a running copy ends with 2 (it gave $code), the copy untouched" \
  eval '[[ $code == 2 && $(running_copies) == 1 ]] && same_files_as_zip && key_exists "$uninstall_key"'

kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=
"$wineserver" -w

echo "== uninstalled silently"
code=0
"$wine" "$folder/Uninstall.exe" /S || code=$?
"$wineserver" -w # the uninstaller runs on from a copy of itself
check "the uninstaller ends with 0 (it gave $code)" test "$code" = 0
check "the installed folder is gone" test ! -e "$folder"
check "the Start menu shortcut is gone" test ! -e "$shortcut"
check "the uninstall entry is gone" eval '! key_exists "$uninstall_key"'
check "the scheme's keys are gone" eval '! key_exists "$scheme_key"'
check "the cache is gone" test ! -e "$cache"
exit "$failed"
