#!/usr/bin/env bash
# Installs everything the build, the application and the tests need on a
# Debian 12 machine (as root), and fetches the Montserrat typeface from npm.
# A second run only checks and skips what is already there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git nodejs npm
  qt6-base-dev qt6-declarative-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-dialogs qml6-module-qtquick-templates qml6-module-qtquick-window
  # Qt's own file picker, used where the platform has no native one, lists folders with it.
  qml6-module-qt-labs-folderlistmodel
  qml6-module-qtquick-shapes qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qtqml-workerscript qml6-module-qt5compat-graphicaleffects qml6-module-qttest
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev libsimdjson-dev libcpp-httplib-dev
  libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core
  libglib2.0-bin libx11-dev libxtst-dev libatspi2.0-dev at-spi2-core x11-utils xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools xdg-utils desktop-file-utils imagemagick
  g++-mingw-w64-x86-64 wine64
  # The Windows build: the cross compilers with POSIX threads, which the
  # Windows SDK's Qt was built with, and the host's Qt tools it runs (code
  # generators, the QML compiler and import scanner, the shader baker).
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 xz-utils
  # The Windows installer (makensis, with its 64-bit Unicode stubs), and the
  # keyboard and mouse that drive the installed application's journeys.
  nsis xdotool curl
  # The journeys read the stand-in servers' request log with it.
  python3
  qt6-base-dev-tools qt6-declarative-dev-tools qt6-shadertools-dev qt6-shader-baker
  qt6-base-private-dev qt6-declarative-private-dev
  # The Debian package: dpkg-shlibdeps finds its library dependencies; its
  # test validates the AppStream file and reads the executable's libraries.
  dpkg-dev appstream binutils
  # The sanitizer lane: clang, its sanitizer and fuzzer runtimes, its linker,
  # and the symbolizer for readable reports.
  clang clang-14 libclang-rt-14-dev lld lld-14 llvm-14
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node and npm may come from elsewhere than Debian; only ask apt for them when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "Debian packages: all present."
fi

fonts="$here/.deps/fonts"
if ! ls "$fonts"/Montserrat-400Regular.ttf "$fonts"/Montserrat-500Medium.ttf "$fonts"/Montserrat-700Bold.ttf >/dev/null 2>&1; then
  echo "Fetching Montserrat from npm..."
  npmdir="$here/.deps/npm"
  mkdir -p "$npmdir" "$fonts"
  npm install --prefix "$npmdir" --no-audit --no-fund --no-save @expo-google-fonts/montserrat@0.4.2
  src="$npmdir/node_modules/@expo-google-fonts/montserrat"
  for w in 400Regular 500Medium 700Bold; do
    cp "$src/$w/Montserrat_$w.ttf" "$fonts/Montserrat-$w.ttf"
  done
else
  echo "Montserrat: present."
fi
