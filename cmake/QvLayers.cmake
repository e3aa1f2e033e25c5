# The layers: each library, its folder, and the libraries just below it that it uses. A library
# may use those and whatever they may use, and nothing else: never one above it or beside it.
# ARCHITECTURE.md's module map says the same in words. Works in project and in script mode.
#
# A new library gets its line here; the configure step fails for a library without one.

set(QV_LAYERS
  "qv_platform          platform"
  "qv_values            runtime/values     qv_platform"
  "qv_queues            runtime/queues     qv_values"
  "qv_store             store              qv_values"
  "qv_quorvane          store/quorvane     qv_store"
  "qv_query             query              qv_store qv_queues"
  "qv_toolkit           toolkit            qv_values"
  "qv_toolkit_headless  toolkit/headless   qv_toolkit"
  "qv_toolkit_qt        toolkit/qt         qv_toolkit"
  "qv_framework_data    framework/data     qv_query qv_toolkit"
  "qv_framework_windows framework/windows  qv_framework_data"
  "qv_framework_reports framework/reports  qv_framework_windows"
  "qv_dictionary        apps/dictionary    qv_store"
  "qv_orvik             apps/orvik         qv_dictionary qv_quorvane qv_query qv_toolkit"
  "qv_test_app          apps/test          qv_framework_reports qv_dictionary qv_quorvane"
  "qv_qvn               tools/qvn          qv_quorvane"
  "qv_torture           tests/torture      qv_quorvane"
)

# Reads the table into QV_LAYER_LIBRARIES, QV_LAYER_FOLDER_<lib> and QV_LAYER_USES_<lib>.
macro(qv_layers_read)
  set(QV_LAYER_LIBRARIES)
  foreach(line IN LISTS QV_LAYERS)
    string(REGEX REPLACE " +" ";" fields "${line}")
    list(POP_FRONT fields lib folder)
    list(APPEND QV_LAYER_LIBRARIES ${lib})
    set(QV_LAYER_FOLDER_${lib} ${folder})
    set(QV_LAYER_USES_${lib} ${fields})
  endforeach()
endmacro()

# out: every library `lib` may use (the closure of its USES).
function(qv_layers_below lib out)
  set(seen)
  set(todo ${QV_LAYER_USES_${lib}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST seen)
      list(APPEND seen ${next})
      list(APPEND todo ${QV_LAYER_USES_${next}})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# out: the library whose folder holds `path` (the longest folder that is a prefix), or "".
function(qv_layers_owner path out)
  set(best "")
  set(bestLength 0)
  foreach(lib IN LISTS QV_LAYER_LIBRARIES)
    set(folder ${QV_LAYER_FOLDER_${lib}})
    string(LENGTH "${folder}" length)
    string(FIND "${path}/" "${folder}/" at)
    if(at EQUAL 0 AND length GREATER bestLength)
      set(best ${lib})
      set(bestLength ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# out: one line per #include in a library's own sources and headers under `root` that names a
# header of a library it may not use. Tests, fuzz targets, test helpers (files with "test"
# or "fixture" in their names) and a program's entry (main.cc, *_main.cc, which the program's
# executable builds beside the library) are not the library's.
function(qv_layers_upward_includes root out)
  set(found)
  foreach(lib IN LISTS QV_LAYER_LIBRARIES)
    set(folder ${QV_LAYER_FOLDER_${lib}})
    qv_layers_below(${lib} allowed)
    file(GLOB files ${root}/${folder}/*.h ${root}/${folder}/*.cc)
    foreach(f IN LISTS files)
      get_filename_component(name ${f} NAME)
      if(name MATCHES "test" OR name MATCHES "fixture" OR name MATCHES "^fuzz_" OR name MATCHES "(^|_)main\\.cc$")
        continue()
      endif()
      file(STRINGS ${f} includes REGEX "^#include \"[^\"]+\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
        get_filename_component(dir ${header} DIRECTORY)
        qv_layers_owner("${dir}" owner)
        if(owner STREQUAL "" OR owner STREQUAL lib OR owner IN_LIST allowed)
          continue()
        endif()
        list(APPEND found "${folder}/${name} includes ${header} (${owner}), which ${lib} may not use")
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Project mode: every library made by qv_library has a line, links only what it may use, and
# includes only headers of what it may use.
function(qv_check_layers)
  qv_layers_read()
  set(problems)
  get_property(made GLOBAL PROPERTY QV_LIBRARIES)
  foreach(lib IN LISTS made)
    if(NOT lib IN_LIST QV_LAYER_LIBRARIES)
      list(APPEND problems "${lib} has no line in cmake/QvLayers.cmake")
    endif()
  endforeach()
  foreach(lib IN LISTS QV_LAYER_LIBRARIES)
    if(NOT TARGET ${lib})
      continue()
    endif()
    qv_layers_below(${lib} allowed)
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${lib} LINK_LIBRARIES)
    endif()
    foreach(dep IN LISTS links)
      if(dep MATCHES "^qv_" AND NOT dep IN_LIST allowed)
        list(APPEND problems "${lib} links ${dep}, which it may not use")
      endif()
    endforeach()
  endforeach()
  qv_layers_upward_includes(${CMAKE_SOURCE_DIR} includes)
  list(APPEND problems ${includes})
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Libraries that use one above them (cmake/QvLayers.cmake):\n  ${text}")
  endif()
  # The same check of the includes as a test, and on a small tree with an upward include,
  # where it must fail.
  if(QV_BUILD_TESTS)
    add_test(NAME qv_layers COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}
             -P ${CMAKE_SOURCE_DIR}/cmake/check_layer_includes.cmake)
    add_test(NAME qv_layers_find_an_upward_include COMMAND ${CMAKE_COMMAND}
             -DROOT=${CMAKE_SOURCE_DIR}/cmake/layer_fixture -P ${CMAKE_SOURCE_DIR}/cmake/check_layer_includes.cmake)
    set_tests_properties(qv_layers_find_an_upward_include PROPERTIES PASS_REGULAR_EXPRESSION
      "store/quorvane/row_filter_parse.h includes query/expression_tree.h \\(qv_query\\), which qv_quorvane may not use")
  endif()
endfunction()
