# Cross-compiles the 32-bit Windows build with Debian's MinGW-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only libraries from the host are fine for the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# SSE2 (every x86 processor since 2001) so that XorBytes is vectorised here
# too; Windows only keeps the stack 4-byte aligned in callbacks, so functions
# that spill SSE registers realign it themselves. -mfpmath=sse: floating-point
# maths in 64-bit SSE registers as on x86_64, not the x87 unit's 80 bits,
# which can round to other answers.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
