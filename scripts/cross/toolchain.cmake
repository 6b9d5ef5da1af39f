# SPDX-License-Identifier: GPL-3.0-or-later
# Building for another Debian architecture with Debian's cross toolchain
# (crossbuild-essential-ARCH) and the libraries of that architecture from the
# multiarch archive; the programs run under qemu user emulation, with no
# binfmt handler, on that architecture's own C and C++ libraries from the
# multiarch archive (libc6:ARCH, libstdc++6:ARCH, as on the Pi). Not with the
# cross toolchain's sysroot (-L /usr/TRIPLET): its loader is the cross
# package's glibc, which then takes the multiarch libc of another build, and
# a program hangs at its first thread. Included by arm64.cmake and
# armhf.cmake, which name the triplet, the processor and the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${EXCITER_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${EXCITER_CROSS_TRIPLET}-g++)
set(PKG_CONFIG_EXECUTABLE /usr/bin/${EXCITER_CROSS_TRIPLET}-pkg-config)
set(CMAKE_LIBRARY_ARCHITECTURE ${EXCITER_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${EXCITER_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_CROSSCOMPILING_EMULATOR ${EXCITER_CROSS_QEMU})
# The test lists are read when the tests run, not when they are built.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
