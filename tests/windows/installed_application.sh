# Puts the application into the current Wine prefix (WINEPREFIX) the way a
# user gets it, and says where it went. Sourced by the Windows tests that
# drive the installed application.
#
#   install_application INSTALLER  # the installer (.exe), run silently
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

install_application() { # <the installer (.exe)>, run silently
  "$wine" "$1" /S || return 1
  "$wineserver" -w
  [[ -f $(installed_folder)/Vesk\ Vovaredu.exe ]]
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
