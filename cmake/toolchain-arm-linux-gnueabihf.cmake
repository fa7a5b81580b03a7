# Cross build for 32-bit ARM with hard float (Debian's armhf, ARMv7): a Raspberry
# Pi 2 or newer on a 32-bit system. The ARMv6 boards (Pi 1, Zero, Zero W) need
# Raspberry Pi OS's own armhf; their C++ is the same (unsigned char, 32-bit long).
#   cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabihf.cmake
# Needs g++-arm-linux-gnueabihf; the tests also qemu-user and libpng-dev:armhf,
# libgtest-dev:armhf (tools/test-arm installs them).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KV_CROSS_TRIPLET arm-linux-gnueabihf)
set(KV_QEMU_ARCH arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)

# GCC notes on every std::vector<double> iterator that its 32-bit ARM calling
# convention changed in GCC 7.1; it matters only when linking objects built by
# older compilers, which this build never does.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
