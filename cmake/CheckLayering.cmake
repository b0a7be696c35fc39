# Fails when a lower folder of the library includes a higher one: platform/
# knows nothing of the library; core/ knows the subsystems above it only in
# the files that start, end and pump the library and drive its window; the
# image decoders and the software renderer know nothing of graphics and the
# subsystems above it; no library folder knows the game; no tool reaches
# into the tests, and the benchmarks and fuzz targets only into their
# shared support folder.
# Run as a test: cmake -DSOURCE_DIR=... -P CheckLayering.cmake
set(QZ_LIBRARY_FOLDERS core graphics image input sound font softrender movie network)
set(QZ_ABOVE_RENDERER graphics font input sound movie network game)
set(QZ_ABOVE_CORE graphics image input sound font softrender movie network)
# The start, the end, the pump and the window: they call every subsystem by
# its entry names.
set(QZ_CORE_DRIVERS library.cpp main_window.cpp main_window_mode.cpp main_window_proc.cpp message_pump.cpp
    window_services.cpp window_services_layered.cpp window_services_menu.cpp)

cmake_policy(SET CMP0057 NEW)
set(QZ_LAYER_VIOLATIONS "")

# Appends "file: include" for every include of `folder` that starts with one
# of the forbidden folder names (a name may hold a slash: tests/support/ is
# allowed where tests/ is not when the caller passes the allowed prefix in
# QZ_ALLOWED_PREFIX). Files named in QZ_EXEMPT_FILES are skipped.
function(qz_check_folder folder)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h"
       "${SOURCE_DIR}/${folder}/*.inl")
  set(found "${QZ_LAYER_VIOLATIONS}")
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME)
    if(name IN_LIST QZ_EXEMPT_FILES)
      continue()
    endif()
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      foreach(forbidden IN LISTS ARGN)
        if(path MATCHES "^${forbidden}/" AND NOT (QZ_ALLOWED_PREFIX AND path MATCHES "^${QZ_ALLOWED_PREFIX}"))
          file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
          list(APPEND found "${relative}: ${path}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(QZ_LAYER_VIOLATIONS "${found}" PARENT_SCOPE)
endfunction()

qz_check_folder(platform ${QZ_LIBRARY_FOLDERS} game)
set(QZ_EXEMPT_FILES ${QZ_CORE_DRIVERS})
qz_check_folder(core ${QZ_ABOVE_CORE})
set(QZ_EXEMPT_FILES "")
qz_check_folder(image ${QZ_ABOVE_RENDERER})
qz_check_folder(softrender ${QZ_ABOVE_RENDERER})
foreach(folder IN LISTS QZ_LIBRARY_FOLDERS)
  qz_check_folder(${folder} game)
endforeach()
qz_check_folder(tools tests)
set(QZ_ALLOWED_PREFIX "tests/support/")
qz_check_folder(bench tests)
qz_check_folder(fuzz tests)
set(QZ_ALLOWED_PREFIX "")

if(QZ_LAYER_VIOLATIONS)
  list(JOIN QZ_LAYER_VIOLATIONS "\n  " listed)
  message(FATAL_ERROR "A lower folder includes a higher one:\n  ${listed}")
endif()
message(STATUS "Layering holds")
