# Cross-compilation for Windows with Debian's mingw-w64, for the target
# TOVLEX_MINGW_TARGET (set by the toolchain file that includes this one), in
# the win32 thread model: no threading runtime DLL to carry.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_CXX_COMPILER ${TOVLEX_MINGW_TARGET}-g++-win32)
set(CMAKE_RC_COMPILER ${TOVLEX_MINGW_TARGET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOVLEX_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
