# Shared part of the cross builds for a Raspberry Pi's processor with Debian's
# cross compilers (g++-<triplet>). Included by the toolchain files, which set
# KV_CROSS_TRIPLET and CMAKE_SYSTEM_PROCESSOR first.
#
# Libraries come from Debian's multiarch packages of the target (libpng-dev:<arch>,
# libgtest-dev:<arch>), which live in /usr/lib/<triplet> and share /usr/include with
# the PC's; CMAKE_LIBRARY_ARCHITECTURE makes find_package and find_library look in
# /usr/lib/<triplet> and never in the PC's /usr/lib/x86_64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KV_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KV_CROSS_TRIPLET})

# The cross compiler's own C library and libstdc++ (Debian's *-cross packages) sit
# under /usr/<triplet>; the multiarch packages under /usr. Programs (pkg-config,
# the emulator) are the PC's.
set(CMAKE_FIND_ROOT_PATH /usr/${KV_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (used to look for the real lgpio) must report the target's packages.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KV_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Test programs run in Debian's user-mode emulator (qemu-user): ctest and the
# discovery of GoogleTest's tests start them through it. -L names the target's
# root for the dynamic loader; libraries not found there (the multiarch ones) are
# taken from the PC's /usr/lib/<triplet>.
# A build for a board needs no emulator.
find_program(KV_QEMU qemu-${KV_QEMU_ARCH})
if(KV_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KV_QEMU} -L /usr/${KV_CROSS_TRIPLET})
endif()
