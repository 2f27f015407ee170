# MinGW-w64 cross toolchain (posix thread model), linked statically so that no
# MinGW runtime DLL has to travel with a program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZIVO_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${ZIVO_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZIVO_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZIVO_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZIVO_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
