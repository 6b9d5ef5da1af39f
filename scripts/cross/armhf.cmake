# SPDX-License-Identifier: GPL-3.0-or-later
# Debian armhf (a Raspberry Pi 2 or later on a 32-bit system).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(EXCITER_CROSS_TRIPLET arm-linux-gnueabihf)
set(EXCITER_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
