# Run by `cmake --install` of the Windows build (see CMakeLists.txt here),
# with the installed executable in place: copies in what it loads.
#  - the QML modules the pages import, found by the host's qmlimportscanner
#    in the SDK's qml folder (each module's own folder, without the modules
#    nested below it unless they are imported too);
#  - the plug-ins: the Windows platform, Schannel TLS, the SVG image reader
#    the icons need;
#  - every DLL these and the executable import, found in the SDK and the
#    mingw runtime folders (the system's own DLLs are left to Windows).
# With --strip, every copied library is stripped as the executable is.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

set(plugins platforms/qwindows.dll tls/qschannelbackend.dll imageformats/qsvg.dll)
set(loaded "${root}/${VESK_EXECUTABLE}")
foreach(plugin IN LISTS plugins)
  get_filename_component(folder "${plugin}" DIRECTORY)
  file(INSTALL "${VESK_QT_PREFIX}/plugins/${plugin}" DESTINATION "${root}/plugins/${folder}")
  list(APPEND loaded "${root}/plugins/${plugin}")
endforeach()

execute_process(
  COMMAND "${VESK_QMLIMPORTSCANNER}" -rootPath "${VESK_QML_SOURCE_DIR}" -importPath "${VESK_QT_PREFIX}/qml"
  OUTPUT_VARIABLE imports RESULT_VARIABLE scanned COMMAND_ERROR_IS_FATAL ANY)
string(JSON count LENGTH "${imports}")
math(EXPR last "${count} - 1")
set(modules)
foreach(i RANGE ${last})
  string(JSON path ERROR_VARIABLE no_path GET "${imports}" ${i} path)
  if(no_path OR NOT path MATCHES "^${VESK_QT_PREFIX}/qml/")
    continue() # our own module is compiled into the executable
  endif()
  string(LENGTH "${VESK_QT_PREFIX}/qml/" prefix_length)
  string(SUBSTRING "${path}" ${prefix_length} -1 module)
  list(APPEND modules "${module}")
endforeach()
list(REMOVE_DUPLICATES modules)
foreach(module IN LISTS modules)
  file(GLOB files LIST_DIRECTORIES false "${VESK_QT_PREFIX}/qml/${module}/*")
  file(INSTALL ${files} DESTINATION "${root}/qml/${module}")
  file(GLOB module_dlls "${root}/qml/${module}/*.dll")
  list(APPEND loaded ${module_dlls})
endforeach()

# The lookup lower-cases the names it reads from import tables, as Windows
# may; on this case-sensitive file system it searches a folder of
# lower-case links to the real DLLs instead.
set(lower "${CMAKE_CURRENT_BINARY_DIR}/vesk-dll-names")
file(REMOVE_RECURSE "${lower}")
file(MAKE_DIRECTORY "${lower}")
foreach(dir IN LISTS VESK_DLL_DIRS)
  file(GLOB found "${dir}/*.dll")
  foreach(dll IN LISTS found)
    get_filename_component(name "${dll}" NAME)
    string(TOLOWER "${name}" name)
    if(NOT EXISTS "${lower}/${name}")
      file(CREATE_LINK "${dll}" "${lower}/${name}" SYMBOLIC)
    endif()
  endforeach()
endforeach()

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${VESK_OBJDUMP}")
file(GET_RUNTIME_DEPENDENCIES
  LIBRARIES ${loaded}
  DIRECTORIES "${lower}"
  RESOLVED_DEPENDENCIES_VAR dlls
  UNRESOLVED_DEPENDENCIES_VAR system_dlls
  # Windows' own libraries, found on every machine.
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
  POST_INCLUDE_REGEXES "^${lower}/"
  POST_EXCLUDE_REGEXES ".*")
foreach(dll IN LISTS dlls)
  # Copied under the name it has in the SDK.
  file(REAL_PATH "${dll}" real)
  file(INSTALL "${real}" DESTINATION "${root}")
endforeach()
file(REMOVE_RECURSE "${lower}")

if(CMAKE_INSTALL_DO_STRIP)
  file(GLOB_RECURSE copied "${root}/*.dll")
  foreach(library IN LISTS copied)
    execute_process(COMMAND "${VESK_STRIP}" --strip-unneeded "${library}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
