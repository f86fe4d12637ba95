# linux-armhf.cmake: cross-build for 32-bit Arm Linux with hardware floating point (armhf) with
# Debian's g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(PELMORA_CROSS_TRIPLET arm-linux-gnueabihf)
set(PELMORA_QEMU_USER arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
