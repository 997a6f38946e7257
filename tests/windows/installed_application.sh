# Puts the application into the current Wine prefix (WINEPREFIX) the way a
# user gets it, and says where it went. Sourced by the Windows tests that
# drive the installed application.
#
#   install_application SOURCE   # SOURCE: the installer (.exe), run silently
#   installed_folder             # the Unix path of the installed folder
#   installed_executable_windows # C:\...\Vesk Vovaredu.exe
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
