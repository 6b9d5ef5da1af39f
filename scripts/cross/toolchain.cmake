# SPDX-License-Identifier: GPL-3.0-or-later
# Building for another Debian architecture with Debian's cross toolchain
# (crossbuild-essential-ARCH) and the libraries of that architecture from the
# multiarch archive; the programs run under qemu user emulation with the
# toolchain's sysroot (-L), with no binfmt handler. Included by arm64.cmake
# and armhf.cmake, which name the triplet, the processor and the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${EXCITER_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${EXCITER_CROSS_TRIPLET}-g++)
set(PKG_CONFIG_EXECUTABLE /usr/bin/${EXCITER_CROSS_TRIPLET}-pkg-config)
set(CMAKE_LIBRARY_ARCHITECTURE ${EXCITER_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${EXCITER_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_CROSSCOMPILING_EMULATOR ${EXCITER_CROSS_QEMU} -L /usr/${EXCITER_CROSS_TRIPLET})
# The test lists are read when the tests run, not when they are built.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
