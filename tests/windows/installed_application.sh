# Puts the application into the current Wine prefix (WINEPREFIX) the way a
# user gets it, and says where it went. Sourced by the Windows tests that
# drive the installed application.
#
#   install_application SOURCE   # SOURCE: the installer (.exe), run silently
#   installed_folder             # the Unix path of the installed folder
#   installed_executable_windows # C:\...\Vesk Vovaredu.exe
#   open_link LINK               # as a browser hands a clicked link to Windows
wine=${VESK_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver

installed_folder() {
  printf '%s/drive_c/users/%s/AppData/Local/Programs/Vesk Vovaredu' "$WINEPREFIX" "${USER:-$(id -un)}"
}

installed_executable_windows() {
  printf 'C:\\users\\%s\\AppData\\Local\\Programs\\Vesk Vovaredu\\Vesk Vovaredu.exe' "${USER:-$(id -un)}"
}

install_application() { # <installer.exe or, until the installer lands, the installed folder>
  local source=$1 target
  target=$(installed_folder)
  if [[ -d $source ]]; then
    # Interim: the folder copied where the installer puts it, and the
    # scheme's keys the installer writes.
    mkdir -p "$(dirname "$target")"
    rm -rf "$target"
    cp -a "$source" "$target"
    local exe command
    exe=$(installed_executable_windows)
    command="\"$exe\" \"%1\""
    "$wine" reg add 'HKCU\Software\Classes\vovaredu' /ve /d 'URL:vovaredu' /f >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Classes\vovaredu' /v 'URL Protocol' /d '' /f >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Classes\vovaredu\shell\open\command' /ve /d "$command" /f >/dev/null 2>&1
    "$wineserver" -w
  else
    "$wine" "$source" /S || return 1
    "$wineserver" -w
  fi
  [[ -f $target/Vesk\ Vovaredu.exe ]]
}

# The shell's start, which looks the scheme up and runs its command with the
# link. Windows merges HKCU\Software\Classes into HKEY_CLASSES_ROOT, where
# the shell looks; Wine 8's HKEY_CLASSES_ROOT is HKLM's alone. The user's
# key is copied there as it stands (when the shell does not see one), so the
# link still runs the command the installation registered.
open_link() { # <link>
  if ! "$wine" reg query 'HKCR\vovaredu\shell\open\command' >/dev/null 2>&1; then
    "$wine" reg copy 'HKCU\Software\Classes\vovaredu' 'HKLM\Software\Classes\vovaredu' /s /f >/dev/null 2>&1
  fi
  "$wine" start "$1"
}
