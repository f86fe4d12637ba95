# linux-cross.cmake: the part shared by the toolchain files for Debian's cross compilers to Linux on
# another processor; the including file sets PELMORA_CROSS_TRIPLET and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${PELMORA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PELMORA_CROSS_TRIPLET}-g++)
# The target's libraries: the cross sysroot, and the multiarch folders of Debian's foreign packages.
set(CMAKE_FIND_ROOT_PATH /usr/${PELMORA_CROSS_TRIPLET})
set(CMAKE_LIBRARY_ARCHITECTURE ${PELMORA_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must not hand the host's libraries to the target's link.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${PELMORA_CROSS_TRIPLET}/pkgconfig:/usr/${PELMORA_CROSS_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# The test programs run under QEMU's user-mode emulation, which loads the target's libraries from
# the cross sysroot: gtest_discover_tests and ctest put it before each test program.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${PELMORA_QEMU_USER};-L;/usr/${PELMORA_CROSS_TRIPLET})
# The machine's GoogleTest libraries are the host's: the tests build their own from Debian's source.
set(PELMORA_GTEST_SOURCE /usr/src/googletest/googletest)
