# SPDX-License-Identifier: GPL-3.0-or-later
# Debian arm64 (a Raspberry Pi 3, 4 or 5 on a 64-bit system).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(EXCITER_CROSS_TRIPLET aarch64-linux-gnu)
set(EXCITER_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
