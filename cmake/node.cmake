# Node, for the browser build: it runs the build's own tools and the tests. Node's fetch would
# stand in for the file reads of emscripten's loader and fail on a path: switched off.
if(NODE_JS_EXECUTABLE)
  set(PP_NODE ${NODE_JS_EXECUTABLE})
else()
  find_program(PP_NODE NAMES node nodejs REQUIRED)
endif()
set(PP_NODE_RUN ${PP_NODE} --no-experimental-fetch)

# pp_node_program(<target>): a program that runs under node at build or test time, with the
# real file system.
function(pp_node_program target)
  target_link_options(${target} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${PP_NODE_RUN}")
endfunction()
