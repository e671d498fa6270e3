# The layers of layers.txt: each folder's target is linked to the targets of the folders it may
# include, and to no others, so that the link dependencies are the include graph that the test
# `layers` holds the sources to.

file(STRINGS ${PROJECT_SOURCE_DIR}/layers.txt pp_layer_lines)
foreach(line IN LISTS pp_layer_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields folder target)
  set(PP_LAYER_TARGET_${folder} ${target})
  set(PP_LAYER_USES_${folder} ${fields})
endforeach()

# pp_link_layer(<target> <folder>): links <target> to the targets of the folders that <folder>
# may include, those that this build makes (the browser build makes no terminal host, say).
# Libraries pass them on to their users, as their headers include those folders' headers.
function(pp_link_layer target folder)
  if(NOT DEFINED PP_LAYER_TARGET_${folder})
    message(FATAL_ERROR "layers.txt has no folder ${folder}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  foreach(used IN LISTS PP_LAYER_USES_${folder})
    set(used_target ${PP_LAYER_TARGET_${used}})
    if(NOT used_target STREQUAL "-" AND TARGET ${used_target})
      target_link_libraries(${target} ${scope} ${used_target})
    endif()
  endforeach()
endfunction()

# pp_layer_library(<folder> <kind> [sources...]): the folder's target, as layers.txt names it,
# linked by its layers. Every folder's includes are written from the repository's root.
function(pp_layer_library folder kind)
  set(target ${PP_LAYER_TARGET_${folder}})
  add_library(${target} ${kind} ${ARGN})
  if(kind STREQUAL "INTERFACE")
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
  else()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
  pp_link_layer(${target} ${folder})
endfunction()
