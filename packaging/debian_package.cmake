# CPack's settings for the Debian package; the names come from
# package_layout.cmake.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VESK_DEB_NAME})
set(CPACK_PACKAGE_VERSION ${VESK_DEB_VERSION})
set(CPACK_PACKAGE_VENDOR "Vesk")
set(CPACK_PACKAGE_CONTACT "Vesk <${VESK_CONTACT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "puts a bought VRChat avatar on the buyer's own account")
set(CPACK_PACKAGE_DESCRIPTION
"Vesk Vovaredu is a desktop application through which people who bought a
VRChat avatar put it on their own VRChat account without ever receiving its
files: they redeem the code that came with the purchase, sign in to VRChat,
and the avatar is uploaded to their account.

Creators use it to run that trade: they list their avatars, hand out the
codes their buyers redeem, and prepare their Unity projects with the SDK.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${VESK_DEB_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME ${VESK_DEB_FILE_NAME})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VESK_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VESK_WEBSITE_URL})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the executable links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the executable loads at run time, which dpkg-shlibdeps cannot see:
# - the QML modules the pages import, and those they import in turn
#   (QtQml and its models and worker script under QtQuick); Qt's own file
#   dialog, used where the desktop has no native one, lists folders with
#   Qt.labs.folderlistmodel;
# - the SVG image plugin, which reads the icons of the pages;
# - libsecret, which QtKeychain opens to reach the Secret Service;
# - xdg-open, through which web pages open in the user's browser.
# Qt's X11 platform plugin and its TLS plugin come with libqt6gui6 and
# libqt6network6, the fonts are compiled in.
set(VESK_DEB_RUNTIME_DEPENDS
  qml6-module-qtqml
  qml6-module-qtqml-models
  qml6-module-qtqml-workerscript
  qml6-module-qtquick
  qml6-module-qtquick-controls
  qml6-module-qtquick-templates
  qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes
  qml6-module-qtquick-window
  qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel
  qml6-module-qt5compat-graphicaleffects
  libqt6svg6
  libsecret-1-0
  xdg-utils)
list(JOIN VESK_DEB_RUNTIME_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The icons' theme, and a keyring that serves the Secret Service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, gnome-keyring | kwalletmanager")

include(CPack)
