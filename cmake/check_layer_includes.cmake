# cmake -DROOT=<source tree> -P check_layer_includes.cmake: fails when a library's own files
# under ROOT include a header of a library it may not use (the table in QvLayers.cmake).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/QvLayers.cmake)
qv_layers_read()
qv_layers_upward_includes(${ROOT} found)
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "Upward includes:\n  ${text}")
endif()
