# Cross build for 64-bit ARM: Raspberry Pi 3, 4, 5 and Zero 2 on a 64-bit system.
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
# Needs g++-aarch64-linux-gnu; the tests also qemu-user and libpng-dev:arm64,
# libgtest-dev:arm64 (tools/test-arm installs them).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KV_CROSS_TRIPLET aarch64-linux-gnu)
set(KV_QEMU_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
