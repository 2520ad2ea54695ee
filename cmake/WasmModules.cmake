# The browser viewer's WebAssembly modules (toolchain cmake/wasm32-wasi.cmake).
# A module is built in a flavour: flags added to its compilation and link and
# to those of every library it is made of. The portable flavour is the
# build's own flags alone (the preset's Release: -O3), so its libraries are the
# project's library targets themselves; any other flavour builds a copy of
# each (LIBRARY_FLAVOUR) from that target's own sources.

set(FC_WASM_FLAGS_portable "")
# 128-bit moves and bulk memory, so that memcpy and memset are one instruction each.
set(FC_WASM_FLAGS_simd -msimd128 -mbulk-memory)
# Built for size: the writers' module is loaded only when the page first edits.
set(FC_WASM_FLAGS_small -Oz)
# ...but for the pixel encoders' own sources, whose loops ran at 0.5 to 0.85
# of their -O2 speed at -Oz (under Node, 1024 and 2048 pixels a side), for
# 3 KB of the module's 99 (the whole module at -O2: 16 KB).
set(FC_WASM_SPEED_SOURCES_small "/writers/(lz_parse|ipf_encoder|mcg_encoder)\\.cpp$")

find_program(FC_WASM_OBJDUMP NAMES llvm-objdump-14 llvm-objdump REQUIRED)

# fc_wasm_flavoured(OUT LIBRARY FLAVOUR): in OUT, the target of LIBRARY built in FLAVOUR.
function(fc_wasm_flavoured out library flavour)
  set(type "")
  if(TARGET ${library})
    get_target_property(type ${library} TYPE)
  endif()
  if(flavour STREQUAL "portable" OR NOT type STREQUAL "STATIC_LIBRARY")
    set(${out} ${library} PARENT_SCOPE)
    return()
  endif()
  set(copy ${library}_${flavour})
  if(NOT TARGET ${copy})
    get_target_property(directory ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    list(TRANSFORM sources PREPEND ${directory}/ REGEX "^[^/]")
    add_library(${copy} STATIC ${sources})
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                     INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS)
      get_target_property(value ${library} ${property})
      if(value)
        set_property(TARGET ${copy} PROPERTY ${property} ${value})
      endif()
    endforeach()
    target_compile_options(${copy} PRIVATE ${FC_WASM_FLAGS_${flavour}})
    if(FC_WASM_SPEED_SOURCES_${flavour})
      foreach(source IN LISTS sources)
        if(source MATCHES "${FC_WASM_SPEED_SOURCES_${flavour}}")
          # After the flavour's flags on the command line, so this level wins.
          set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS -O2)
        endif()
      endforeach()
    endif()
    get_target_property(links ${library} LINK_LIBRARIES)
    if(links)
      foreach(link IN LISTS links)
        fc_wasm_flavoured(linked ${link} ${flavour})
        target_link_libraries(${copy} PUBLIC ${linked})
      endforeach()
    endif()
  endif()
  set(${out} ${copy} PARENT_SCOPE)
endfunction()

# fc_wasm_module(NAME FLAVOUR flavour SOURCES... LIBRARIES...): NAME.wasm in the
# build folder, SOURCES (whose exported functions are the module's interface,
# with malloc and free for the page to copy its bytes in) over LIBRARIES.
function(fc_wasm_module name)
  cmake_parse_arguments(MODULE "" "FLAVOUR" "SOURCES;LIBRARIES" ${ARGN})
  set(target ${name}_module)
  add_executable(${target} ${MODULE_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX .wasm
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_compile_options(${target} PRIVATE ${FC_WASM_FLAGS_${MODULE_FLAVOUR}})
  target_link_options(${target} PRIVATE ${FC_WASM_FLAGS_${MODULE_FLAVOUR}}
                      -Wl,--export=malloc -Wl,--export=free)
  foreach(library IN LISTS MODULE_LIBRARIES)
    fc_wasm_flavoured(flavoured ${library} ${MODULE_FLAVOUR})
    target_link_libraries(${target} PRIVATE ${flavoured})
  endforeach()
  set(portable OFF)
  if(MODULE_FLAVOUR STREQUAL "portable")
    set(portable ON)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:${target}> -DOBJDUMP=${FC_WASM_OBJDUMP} -DPORTABLE=${portable}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_wasm_module.cmake
    VERBATIM)
endfunction()
