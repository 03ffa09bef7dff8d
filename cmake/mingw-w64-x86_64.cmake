# Cross build for 64-bit Windows with Debian's mingw-w64 compiler, posix
# thread model (g++-mingw-w64-x86-64-posix):
#
#   cmake -B build-win -S . -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win -j && ctest --test-dir build-win
#
# The tests run under wine (Debian's wine64), headless, in a wine prefix of
# their own inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows keeps the stack aligned to 16 bytes, and GCC does not realign it
# for the 32-byte AVX2 vectors of the phrase scan: an aligned move of one
# spilled to the stack would fault. The assembler makes every such move an
# unaligned one, which costs nothing on processors that have AVX2.
set(CMAKE_C_FLAGS_INIT -Wa,-muse-unaligned-vector-move)
set(CMAKE_CXX_FLAGS_INIT -Wa,-muse-unaligned-vector-move)

# Every program is linked whole: quorvel.exe needs no libstdc++, libgcc or
# winpthread DLL beside it, only those that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(QUORVEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEDEBUG=-all WINEPREFIX=${QUORVEL_WINEPREFIX} WINEDLLOVERRIDES=mscoree,mshtml= wine)
