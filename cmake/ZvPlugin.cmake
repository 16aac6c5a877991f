# SPDX-License-Identifier: GPL-3.0-or-later
# zv_add_plugin(NAME OUTPUT_DIR dir SOURCES ... LIBS ...)
# A plug-in is a loadable module whose file name ends in "Plugin.so"; only its
# extern "C" entry points are exported.
function(zv_add_plugin name)
  cmake_parse_arguments(P "" "OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(P_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR})
  endif()
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  target_link_libraries(${name} PRIVATE ${P_LIBS})
endfunction()
