# What the Debian package is called and where it puts things. The rules that
# make the package (packaging/) and its test (tests/package/) both read this.

set(VESK_DEB_NAME vesk-vovaredu)
# The packaged version as it is; "1.1.1+1" is a valid Debian version too.
set(VESK_DEB_VERSION ${VESK_PACKAGE_VERSION})
find_program(VESK_DPKG dpkg REQUIRED)
execute_process(COMMAND ${VESK_DPKG} --print-architecture
  OUTPUT_VARIABLE VESK_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(VESK_DEB_FILE_NAME ${VESK_DEB_NAME}_${VESK_DEB_VERSION}_${VESK_DEB_ARCHITECTURE}.deb)

# A Debian package lives in /usr. The executable's own name has a space, so
# it is installed as a plain command; the desktop entry's Exec names it.
set(VESK_DEB_PREFIX /usr)
set(VESK_COMMAND_NAME vesk-vovaredu)
set(VESK_INSTALLED_EXECUTABLE ${VESK_DEB_PREFIX}/bin/${VESK_COMMAND_NAME})

# The application's id: the AppStream file and the icons are named after it,
# and the desktop entry's Icon key (XdgSchemeRegistration::desktopEntry)
# carries it. It reverses the maker's domain, which is a placeholder under
# the reserved .example domain like the other addresses; settle both before
# the first release, since the id must not change afterwards.
set(VESK_APP_ID example.vovaredu.VeskVovaredu)
# XdgSchemeRegistration::desktopFileName(); the package's test checks that
# the two agree.
set(VESK_DESKTOP_FILE_NAME vesk-vovaredu.desktop)
