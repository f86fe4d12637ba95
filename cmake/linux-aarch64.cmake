# linux-aarch64.cmake: cross-build for 64-bit Arm Linux (arm64) with Debian's g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PELMORA_CROSS_TRIPLET aarch64-linux-gnu)
set(PELMORA_QEMU_USER aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
