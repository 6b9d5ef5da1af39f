# SPDX-License-Identifier: GPL-3.0-or-later
# Two entry points: `make run` (the demo) and `make test` (everything, tested).
BUILD ?= build
# The demo's own build: the programs alone, configured without the tests.
RUN_BUILD ?= build-run
JOBS ?= $(shell nproc)
# Every program of the station: the demo's, and pelmard and pelmarctl the README runs after it.
PROGRAMS = valdrim exciter-sim pelmar pelmard pelmarctl
# CMake's own make, quiet about the folders it enters (it would say so for
# every recursion, being run from this make).
CMAKE_BUILD = MAKEFLAGS=--no-print-directory cmake --build

TSAN_BUILD ?= build-tsan
ASAN_BUILD ?= build-asan
LOCKS_BUILD ?= build-locks
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# Longest input tried, and with -len_control=0 long ones from the start: the
# exciter's 120-character beacon loads, chunked (about 130 bytes), are fuzzed whole.
FUZZ_MAX_LEN ?= 2048
FUZZ_TARGETS = setup_file exciter_stream beacon_script number_entry text_entry rigctld cwdaemon schedule_file

.PHONY: all setup setup-programs configure build build-programs run run-pelmar run-valdrim test test-locks test-threads test-asan fuzz bench clean install package deb pictures \
  test-cross deb-arm64 deb-armhf

all: build

# Everything: the programs' packages and what the tests, fuzzing, packaging and the Raspberry Pi builds add.
setup:
	@scripts/setup packages.txt packages-test.txt packages-cross.txt

# The programs' and the demo's packages only.
setup-programs:
	@scripts/setup packages.txt

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null

build: configure
	@$(CMAKE_BUILD) $(BUILD) -j $(JOBS)

# The station's programs in $(RUN_BUILD), none of the tests or benchmarks (the demo needs none).
build-programs: setup-programs
	@cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	@$(CMAKE_BUILD) $(RUN_BUILD) -j $(JOBS) --target $(PROGRAMS)

# Pelmar when there is a display, VALDRIM in this terminal otherwise.
run: build-programs
	@scripts/run-demo $(RUN_BUILD)

run-pelmar: build-programs
	@scripts/run-demo $(RUN_BUILD) pelmar

run-valdrim: build-programs
	@scripts/run-demo $(RUN_BUILD) valdrim

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-locks
	@$(MAKE) --no-print-directory test-cross
	@$(MAKE) --no-print-directory test-threads
	@$(MAKE) --no-print-directory test-asan

# The engine and pelmard's parts built with clang, whose thread-safety analysis
# checks every lock comment (GUARDED_BY, REQUIRES) as an error.
test-locks: setup
	@cmake -S . -B $(LOCKS_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DEXCITER_THREAD_SAFETY=ON -DBUILD_TESTING=OFF >/dev/null
	@$(CMAKE_BUILD) $(LOCKS_BUILD) -j $(JOBS) --target engine pelmard_parts

# The threaded engine's tests, the window end to end, the network listeners and pelmard's faces
# against the sim again, under ThreadSanitizer.
test-threads: setup
	@cmake -S . -B $(TSAN_BUILD) -DEXCITER_TSAN=ON >/dev/null
	@$(CMAKE_BUILD) $(TSAN_BUILD) -j $(JOBS) --target engine_tests pelmar_dialog_tests pelmard_unit_tests pelmar pelmar_window_tests \
	  remote_listener_test pelmarctl_test pelmarctl pelmard pelmard_remote_tests exciter-sim
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 setarch $$(uname -m) -R ctest --output-on-failure -j $(JOBS) -L 'engine|pelmar|remote'

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer. Reports,
# the programs' that the tests start included, go to reports/; any report fails it.
test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -DEXCITER_ASAN=ON >/dev/null
	@$(CMAKE_BUILD) $(ASAN_BUILD) -j $(JOBS)
	@rm -rf $(ASAN_BUILD)/reports && mkdir $(ASAN_BUILD)/reports
	@cd $(ASAN_BUILD) && r=$(abspath $(ASAN_BUILD))/reports; \
	  ASAN_OPTIONS=halt_on_error=1:detect_stack_use_after_return=1:log_path=$$r/asan \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$$r/ubsan \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	  setarch $$(uname -m) -R ctest --output-on-failure -j $(JOBS); s=$$?; \
	  if [ -n "$$(ls $$r)" ]; then cat $$r/*; echo "sanitizer reports in $$r"; exit 1; fi; exit $$s

# The unit tests of the engine, the schedule, the serial port and the
# protocols built for each Raspberry Pi architecture with Debian's cross
# toolchain (scripts/cross/) in build-ARCH, the tests alone and what they
# link, and run under qemu user emulation (no binfmt) on the architecture's
# multiarch libraries (scripts/cross/toolchain.cmake says why not on the
# toolchain's sysroot). An architecture whose toolchain or libraries are not
# installed is said and passed over. The tests that start other programs of
# the build are not among them: an exec under qemu would need binfmt.
CROSS_ARCHS = arm64 armhf
CROSS_TESTS = common;keying;schedule;serial;remote;engine;pelmar;pelmard
CROSS_TARGETS = common_test keying_tests schedule_tests serial_port_test remote_test pelmard_unit_tests \
  engine_tests pelmar_dialog_tests
# A rate other than the standard ones is set with termios2 (TCSETS2), which
# qemu's user emulation does not pass on.
CROSS_FILTER = -SerialPortSettings.AcceptsStandardAndOtherRates
test-cross: setup
	@for arch in $(CROSS_ARCHS); do b=build-$$arch; \
	  triplet=$$(dpkg-architecture -a $$arch -qDEB_HOST_MULTIARCH 2>/dev/null); \
	  qemu=$$(sed -n 's/^set(EXCITER_CROSS_QEMU \(.*\))$$/\1/p' scripts/cross/$$arch.cmake); \
	  if ! command -v $$triplet-g++ >/dev/null || ! command -v $$qemu >/dev/null || \
	     ! dpkg-query -W -f='$${Status}' libgtest-dev:$$arch 2>/dev/null | grep -q 'ok installed'; then \
	    echo "test-cross: no cross toolchain, qemu or libraries for $$arch (scripts/packages-cross.txt): not run"; \
	    continue; fi; \
	  cmake -S . -B $$b -DCMAKE_TOOLCHAIN_FILE=scripts/cross/$$arch.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DBUILD_TESTING=ON -DEXCITER_WINDOW=OFF '-DEXCITER_TESTS=$(CROSS_TESTS)' >/dev/null || exit 1; \
	  $(CMAKE_BUILD) $$b -j $(JOBS) --target $(CROSS_TARGETS) || exit 1; \
	  for t in $(CROSS_TARGETS); do echo "test-cross: $$arch $$t under $$qemu"; \
	    $$qemu $$b/bin/$$t --gtest_brief=1 '--gtest_filter=$(CROSS_FILTER)' || exit 1; done; \
	done

# Each fuzz target (clang) for FUZZ_SECONDS over its seeds; what it finds goes to $(FUZZ_BUILD).
fuzz: setup
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DEXCITER_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@$(CMAKE_BUILD) $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS:%=%_fuzz)
	@for t in $(FUZZ_TARGETS); do mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/crashes; log=$(FUZZ_BUILD)/$$t.log; \
	  $(FUZZ_BUILD)/bin/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=$(FUZZ_MAX_LEN) -len_control=0 \
	    -artifact_prefix=$(FUZZ_BUILD)/crashes/$$t- $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t >$$log 2>&1 \
	    || { tail -40 $$log; exit 1; }; echo "$$t: $$(grep DONE $$log)"; done

# The keying timing benchmarks: they print their tables (BENCH_ARGS=--quick for a short run).
bench: build
	@$(BUILD)/bin/keying_bench $(BENCH_ARGS)
	@$(BUILD)/bin/remote_flood_bench $(BENCH_ARGS)
	@$(BUILD)/bin/pacing_bench $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(TSAN_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(LOCKS_BUILD) $(WIN_BUILD) $(WIN_TEST_BUILD) $(CROSS_ARCHS:%=build-%)

# Installing and packaging: `make install PREFIX=... DESTDIR=...`, and a .deb in $(BUILD)/.
PREFIX ?= /usr/local

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	@cd $(BUILD) && cpack -G DEB

# The Debian packages (the program and its dbgsym) built by debhelper from the
# source tree's debian/, in a copy of the tree under $(DEB_BUILD), where they are left
# with lintian's verdict on them. The build installs nothing: `setup` did.
DEB_BUILD ?= $(BUILD)/debian-package
deb: setup
	@rm -rf $(DEB_BUILD) && mkdir -p $(DEB_BUILD)/dds-lf-exciter
	@git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C $(DEB_BUILD)/dds-lf-exciter
	@cd $(DEB_BUILD)/dds-lf-exciter && dpkg-buildpackage -us -uc -b
	@lintian --display-info $(DEB_BUILD)/*.deb

# The headless package for a Raspberry Pi (dds-lf-exciter without pelmar),
# cross-built with Debian's toolchain for arm64 (64-bit Raspberry Pi OS or
# Debian) or armhf (32-bit), in $(DEB_BUILD)-ARCH, with lintian's verdict.
# The tests are not built (nocheck): `make test-cross` runs the unit tests
# under qemu.
deb-arm64 deb-armhf: deb-%: setup
	@rm -rf $(DEB_BUILD)-$* && mkdir -p $(DEB_BUILD)-$*/dds-lf-exciter
	@git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C $(DEB_BUILD)-$*/dds-lf-exciter
	@cd $(DEB_BUILD)-$*/dds-lf-exciter && DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS)" \
	  dpkg-buildpackage -a $* -Pnocheck,cross,pkg.dds-lf-exciter.nowindow -us -uc -b
	@lintian --display-info $(DEB_BUILD)-$*/*.deb

# The README's pictures, made again by the programs themselves.
pictures: build
	@scripts/make-pictures $(BUILD)

# --- Windows ---------------------------------------------------------------
# pelmar.exe and valdrim.exe cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake) in
# $(WIN_BUILD), and from it dds-lf-exciter-VERSION-win64.zip and the per-user
# installer dds-lf-exciter-VERSION-win64-setup.exe (makensis), both left there.
# `make test` runs valdrim.exe and the Windows unit tests under Wine through
# the test build's own cross-builds (tests/windows, tests/valdrim); test-windows
# below runs the unit tests alone.
WIN_BUILD ?= build-win
VERSION := $(shell sed -nE 's/^project.dds_lf_exciter VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
WIN_TEST_BUILD ?= build-win-tests
.PHONY: windows test-windows
windows: setup
	@cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBUILD_TESTING=OFF -DEXCITER_HARDENING=OFF >/dev/null
	@$(CMAKE_BUILD) $(WIN_BUILD) -j $(JOBS) --target valdrim pelmar
	@packaging/windows/make-package $(CURDIR) $(WIN_BUILD) $(VERSION)

# The Windows unit tests (shared definitions, keying, schedule, protocols,
# VALDRIM's console keys, the platform pieces) built for Windows against
# GoogleTest from /usr/src/googletest, run by CTest under Wine, each in a fresh
# prefix (scripts/wine-run).
test-windows: setup
	@cmake -S . -B $(WIN_TEST_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DEXCITER_HARDENING=OFF >/dev/null
	@$(CMAKE_BUILD) $(WIN_TEST_BUILD) -j $(JOBS)
	@cd $(WIN_TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
