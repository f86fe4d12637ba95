# mingw-i686.cmake: cross-build for 32-bit Windows with MinGW-w64, to catch faults of that layout.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The POSIX thread model: std::thread and std::mutex, which the updater of several instruments
# uses, exist only there (winpthread, linked statically like the rest of the runtime).
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# One file per program with no DLL beside Windows' own; relocatable and with non-executable data
# (high-entropy addresses exist only for 64-bit programs).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--dynamicbase,--nxcompat")
# A release program carries none of the runtime libraries' debug sections, a third of each file.
# The symbol table stays: it shows the hardening check that the stack protector is linked in.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-Wl,--strip-debug")
