# Cross build of the browser viewer's WebAssembly modules with Debian's clang 14
# for wasm32-wasi, over wasi-libc and libc++ for wasm32 (Debian packages
# clang-14, lld-14, wasi-libc, libc++-14-dev-wasm32, libc++abi-14-dev-wasm32,
# libclang-rt-14-dev-wasm32); nothing is downloaded.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# GNU ar cannot index wasm objects, and wasm-ld takes no archive without an index.
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)

# The format code returns result codes and never throws, so the modules carry
# no unwinder and no type information; every function and datum has a section
# of its own for the linker to drop when nothing calls it.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti -ffunction-sections -fdata-sections")
# A reactor: no entry point of a command; the page calls _initialize once.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor -fuse-ld=lld -Wl,--gc-sections -Wl,--strip-all")
# The compiler checks build a library: a wasm program would need a host to run.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

