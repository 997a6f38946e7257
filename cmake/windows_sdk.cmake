# Toolchain for the Windows build: Qt and our libraries cross-built for
# x86_64-w64-mingw32, found through VESK_WINDOWS_SDK (the folder that holds
# mingw-w64-posix.cmake) or, when that is not set, unpacked once from the
# tarball in ../shared/windows-sdk/ into .deps/ (git-ignored).
#
# CMake reads a toolchain file more than once per configure (also for its
# compiler checks, where the cache is not yet written), so everything here
# must give the same answer each time.
if(DEFINED ENV{VESK_WINDOWS_SDK})
  set(_vesk_sdk "$ENV{VESK_WINDOWS_SDK}")
else()
  get_filename_component(_vesk_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(_vesk_sdk "${_vesk_root}/.deps/vesk-windows-sdk")
  set(_vesk_tarball "${_vesk_root}/../shared/windows-sdk/vesk-windows-sdk-qt6.4.2-mingw.tar.xz")
  if(NOT EXISTS "${_vesk_sdk}/mingw-w64-posix.cmake")
    if(NOT EXISTS "${_vesk_tarball}")
      message(FATAL_ERROR "No Windows SDK: set VESK_WINDOWS_SDK to an unpacked one, or put its tarball at ${_vesk_tarball}")
    endif()
    message(STATUS "Unpacking the Windows SDK into ${_vesk_root}/.deps")
    file(MAKE_DIRECTORY "${_vesk_root}/.deps")
    # Unpacked beside its final place and then renamed, so that an interrupted
    # unpack is never taken for a whole SDK.
    file(REMOVE_RECURSE "${_vesk_root}/.deps/windows-sdk.partial")
    file(ARCHIVE_EXTRACT INPUT "${_vesk_tarball}" DESTINATION "${_vesk_root}/.deps/windows-sdk.partial")
    file(RENAME "${_vesk_root}/.deps/windows-sdk.partial/vesk-windows-sdk" "${_vesk_sdk}")
    file(REMOVE_RECURSE "${_vesk_root}/.deps/windows-sdk.partial")
  endif()
endif()
if(NOT EXISTS "${_vesk_sdk}/mingw-w64-posix.cmake")
  message(FATAL_ERROR "${_vesk_sdk} is not a Windows SDK (no mingw-w64-posix.cmake in it)")
endif()
set(VESK_WINDOWS_SDK_DIR "${_vesk_sdk}" CACHE PATH "The Windows SDK this build uses" FORCE)
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools the cross build runs")
include("${_vesk_sdk}/lib/cmake/Qt6/qt.toolchain.cmake")
