# The WebAssembly engine, built by the wasm preset with Debian's emscripten: the same
# sources as the native engine, with its search threads as WebAssembly threads over shared
# memory, so that input is read while a search runs. The build folder then holds the npm
# package: the loader marlet.js, marlet.wasm, the loader's thread worker marlet.worker.js,
# and the package's own files from wasm/ (the worker that speaks UCI by messages, the Node
# interface, the console program, an example, package.json and its README).

# Every object is built for threads and for WebAssembly's own bit count; the name line's tag
# is WASM. (Debian's emscripten has no link-time-optimised system libraries: the preset
# builds without.)
set(MARLET_WASM_FLAGS -pthread)
foreach(target marlet_core marlet)
  target_compile_options(${target} PRIVATE ${MARLET_WASM_FLAGS})
  target_compile_definitions(${target} PRIVATE MARLET_ARCH_WASM)
endforeach()
# The network's vector loops use WebAssembly's 128-bit SIMD (every current browser and
# Node since 16.4 run it); the rest of the engine is built without.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/eval/nnue.cpp PROPERTIES COMPILE_OPTIONS -msimd128)

# The stacks, set here rather than left to the toolchain (newer releases give 64 KB, which a
# search overflows unchecked within its first plies). A search thread holds one frame of
# pvs, and one of null-move or singular search below it, per ply: about 4.3 KB with their
# move lists, so 520 KB at the deepest ply the search reaches (120); measured, a search of
# 55 plies needs between 128 and 192 KB. Every thread gets 2 MB, four times the deepest
# search; main() gets as much (its thread's perft and the one-thread fallback search take
# less). The setting is TOTAL_STACK before emscripten 3.1.25, STACK_SIZE since.
if(EMSCRIPTEN_VERSION VERSION_LESS 3.1.25)
  set(MARLET_WASM_STACKS -sTOTAL_STACK=2MB -sDEFAULT_PTHREAD_STACK_SIZE=2MB)
else()
  set(MARLET_WASM_STACKS -sSTACK_SIZE=2MB -sDEFAULT_PTHREAD_STACK_SIZE=2MB)
endif()

# main() runs on a thread of its own (PROXY_TO_PTHREAD), so the host's thread stays free
# to hand in input, print and start workers. The heap starts large enough for the default
# tables and grows up to 4 GB (the most WebAssembly's 32-bit memory holds): a Hash that it
# cannot hold is refused as on a machine without the memory. Three workers wait from the
# start: the command loop, the input reader and one search thread.
target_link_options(marlet PRIVATE ${MARLET_WASM_FLAGS}
  -sPROXY_TO_PTHREAD=1
  -sEXIT_RUNTIME=1
  -sINITIAL_MEMORY=192MB
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=4GB
  -sPTHREAD_POOL_SIZE=3
  ${MARLET_WASM_STACKS}
  -sENVIRONMENT=web,worker,node
  -sMODULARIZE=1
  -sEXPORT_NAME=MarletEngine
  -sEXPORTED_FUNCTIONS=_main,_malloc,_marlet_input,_marlet_end_input
  -Wno-pthreads-mem-growth)

set(MARLET_PACKAGE_FILES package.json README.md engine-worker.js index.js cli.js example.js)
# The console program of game reviews, and the lock of the package's dependencies (which
# the tests install into the build folder; npm pack leaves it out).
list(APPEND MARLET_PACKAGE_FILES review-cli.mjs package-lock.json)
set(MARLET_PACKAGE_OUTPUTS)
foreach(file ${MARLET_PACKAGE_FILES})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${file}
                     COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/wasm/${file} ${CMAKE_BINARY_DIR}/${file}
                     DEPENDS ${CMAKE_SOURCE_DIR}/wasm/${file})
  list(APPEND MARLET_PACKAGE_OUTPUTS ${CMAKE_BINARY_DIR}/${file})
endforeach()
# The licence and the notices of what the package holds, from the tree's root, and the
# manual page.
foreach(source LICENSE NOTICES docs/marlet.6)
  get_filename_component(file ${source} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${file}
                     COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_BINARY_DIR}/${file}
                     DEPENDS ${CMAKE_SOURCE_DIR}/${source})
  list(APPEND MARLET_PACKAGE_OUTPUTS ${CMAKE_BINARY_DIR}/${file})
endforeach()
# The terms of emscripten's run-time, musl and libc++, which marlet.js and marlet.wasm carry:
# Debian's copyright file of its emscripten.
set(MARLET_EMSCRIPTEN_COPYRIGHT /usr/share/doc/emscripten/copyright)
if(EXISTS ${MARLET_EMSCRIPTEN_COPYRIGHT})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/copyright-emscripten
                     COMMAND ${CMAKE_COMMAND} -E copy ${MARLET_EMSCRIPTEN_COPYRIGHT} ${CMAKE_BINARY_DIR}/copyright-emscripten
                     DEPENDS ${MARLET_EMSCRIPTEN_COPYRIGHT})
  list(APPEND MARLET_PACKAGE_OUTPUTS ${CMAKE_BINARY_DIR}/copyright-emscripten)
endif()
# The review's core, plain ES modules shared with the page, from web/review/.
file(GLOB MARLET_REVIEW_MODULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/review/*.mjs)
foreach(source ${MARLET_REVIEW_MODULES})
  get_filename_component(file ${source} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/review/${file}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_BINARY_DIR}/review/${file}
                     DEPENDS ${source})
  list(APPEND MARLET_PACKAGE_OUTPUTS ${CMAKE_BINARY_DIR}/review/${file})
endforeach()
add_custom_target(wasm_package ALL DEPENDS ${MARLET_PACKAGE_OUTPUTS})
add_dependencies(marlet wasm_package)
