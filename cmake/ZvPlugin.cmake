# SPDX-License-Identifier: GPL-3.0-or-later
# zv_add_plugin(NAME OUTPUT_DIR dir SOURCES ... LIBS ...)
# A plug-in is a loadable module whose file name ends in "Plugin.so"; only its
# extern "C" entry points are exported. A plug-in built into the output folder
# (no OUTPUT_DIR) is one the workbench ships: it installs beside the program.

# The installed program's folder, below the prefix: the host finds its plug-ins,
# language file and help beside itself, as in the output folder.
set(ZV_INSTALL_APPDIR lib/halvercorn-zentavia)
# The desktop's name of the program: its desktop entry, icon and AppStream
# metadata are named after it, and the host tells it the desktop (Wayland app id).
set(ZV_APP_ID example.halvercorn.Zentavia)
function(zv_add_plugin name)
  cmake_parse_arguments(P "" "OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(P_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR})
  else()
    install(TARGETS ${name} LIBRARY DESTINATION ${ZV_INSTALL_APPDIR})
  endif()
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  target_link_libraries(${name} PRIVATE ${P_LIBS})
endfunction()
