# Checks a module just linked:
#   cmake -DMODULE=file.wasm -DOBJDUMP=llvm-objdump -DPORTABLE=ON|OFF -P check_wasm_module.cmake
# The page instantiates every module with {} and has no WASI host to give it:
# a module must import nothing. The portable module is for engines without
# SIMD or bulk memory: it must hold none of their instructions. A module that
# fails is removed, so that the next build links and checks it again.

function(refuse why)
  file(REMOVE ${MODULE})
  message(FATAL_ERROR "${MODULE}: ${why}")
endfunction()

execute_process(COMMAND ${OBJDUMP} --section-headers ${MODULE} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  refuse("${OBJDUMP} cannot read it")
endif()
if(sections MATCHES " IMPORT ")
  refuse("it imports something (${OBJDUMP} -x lists what)")
endif()

if(PORTABLE)
  execute_process(COMMAND ${OBJDUMP} --disassemble ${MODULE} OUTPUT_VARIABLE code RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    refuse("${OBJDUMP} cannot disassemble it")
  endif()
  string(REGEX MATCH "v128|[if](8x16|16x8|32x4|64x2)|memory\\.(copy|fill)" found "${code}")
  if(found)
    refuse("it holds SIMD or bulk memory instructions (${found})")
  endif()
endif()
