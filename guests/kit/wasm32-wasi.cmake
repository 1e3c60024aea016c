# CMake toolchain for guest plug-ins: clang++-19 for wasm32-wasi without exceptions, linked as
# reactors (no main; _initialize runs the constructors once) and stripped of debug information.
# The name section stays, so traps name the guest's functions.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(VORLANE_GUEST_TOOLCHAIN ON)

find_program(VORLANE_GUEST_CXX clang++-19 REQUIRED)
set(CMAKE_CXX_COMPILER "${VORLANE_GUEST_CXX}")
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor -Wl,--strip-debug")
# No guest binary can run here, so configuration checks only compile.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
