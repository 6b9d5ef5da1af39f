# SPDX-License-Identifier: GPL-3.0-or-later
# The one Windows tree that the ordinary build's tests cross-build, win64/:
# the Windows programs (valdrim.exe, pelmar.exe), the Windows unit tests and
# window_probe.exe, all of it, with the machine's cores (the outer make's jobs
# do not reach it). tests/CMakeLists.txt includes this before the components'
# tests; they find the tree in EXCITER_WIN64_TREE (empty when there is none)
# and what is missing for it in EXCITER_WIN64_MISSING. Not in the sanitizer
# builds, whose instrumentation a Windows program does not carry.
set(EXCITER_WIN64_TREE "")
set(EXCITER_WIN64_MISSING "")
set(EXCITER_WIN64_TESTS OFF)  # the tree has the Windows unit tests
if(EXCITER_TSAN OR EXCITER_ASAN OR EXCITER_FUZZ)
  return()
endif()
find_program(EXCITER_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT EXCITER_MINGW_CXX)
  set(EXCITER_WIN64_MISSING "mingw-w64 (package g++-mingw-w64-x86-64-posix)")
  return()
endif()
# Without GoogleTest's sources the programs are still built, for their own tests.
if(EXISTS /usr/src/googletest/googletest/CMakeLists.txt)
  set(EXCITER_WIN64_TESTS ON)
endif()

include(ExternalProject)
set(EXCITER_WIN64_TREE ${CMAKE_BINARY_DIR}/win64)
ExternalProject_Add(windows_tree
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${EXCITER_WIN64_TREE}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
             -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=${EXCITER_WIN64_TESTS} -DEXCITER_HARDENING=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} -E env MAKEFLAGS= ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${EXCITER_CROSS_JOBS}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
