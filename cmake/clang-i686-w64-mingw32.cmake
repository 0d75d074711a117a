# The same 32-bit Windows build compiled by clang against the MinGW-w64 headers and
# libraries, so that the code does not lean on one compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(FL_MINGW_PREFIX i686-w64-mingw32)
find_program(FL_CLANG clang REQUIRED)
find_program(FL_CLANGXX clang++ REQUIRED)
find_program(FL_MINGW_GXX NAMES ${FL_MINGW_PREFIX}-g++-posix ${FL_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${FL_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_C_COMPILER ${FL_CLANG})
set(CMAKE_CXX_COMPILER ${FL_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${FL_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${FL_MINGW_PREFIX})

# libstdc++ of the posix-threads MinGW compiler, as the g++ build uses.
file(GLOB FL_GCC_DIRS LIST_DIRECTORIES true /usr/lib/gcc/${FL_MINGW_PREFIX}/*-posix)
list(GET FL_GCC_DIRS 0 FL_GCC_DIR)
set(CMAKE_SYSROOT /usr/${FL_MINGW_PREFIX})
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${FL_GCC_DIR}/include/c++ -isystem ${FL_GCC_DIR}/include/c++/${FL_MINGW_PREFIX}")

# clang drives MinGW's GNU linker; it needs to be told where g++ keeps its libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${FL_GCC_DIR} -pthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-L${FL_GCC_DIR} -pthread")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-L${FL_GCC_DIR} -pthread")

set(CMAKE_FIND_ROOT_PATH /usr/${FL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
