# Two entry points: `make run` (the demo) and `make test` (everything, tested).
BUILD ?= build
JOBS ?= $(shell nproc)

TSAN_BUILD ?= build-tsan
ASAN_BUILD ?= build-asan

.PHONY: all setup configure build run run-pelmar run-valdrim test test-threads test-asan clean install package pictures

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@MAKEFLAGS= cmake --build $(BUILD) -j $(JOBS)

# Pelmar when there is a display, VALDRIM in this terminal otherwise.
run: build
	@scripts/run-demo $(BUILD)

run-pelmar: build
	@scripts/run-demo $(BUILD) pelmar

run-valdrim: build
	@scripts/run-demo $(BUILD) valdrim

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-threads
	@$(MAKE) --no-print-directory test-asan

# The threaded engine's tests and the window end to end again, under ThreadSanitizer.
test-threads: setup
	@cmake -S . -B $(TSAN_BUILD) -DEXCITER_TSAN=ON >/dev/null
	@MAKEFLAGS= cmake --build $(TSAN_BUILD) -j $(JOBS) --target pelmar_engine_tests pelmar_keying_tests pelmar pelmar_window_tests
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 setarch $$(uname -m) -R ctest --output-on-failure -j $(JOBS) -L pelmar

# The window end to end under AddressSanitizer and UndefinedBehaviorSanitizer;
# the system libraries' own leaks are suppressed by name.
test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -DEXCITER_ASAN=ON >/dev/null
	@MAKEFLAGS= cmake --build $(ASAN_BUILD) -j $(JOBS) --target pelmar pelmar_window_tests
	@cd $(ASAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp ctest --output-on-failure -j $(JOBS) -L pelmar-window

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) $(ASAN_BUILD)

# Installing and packaging: `make install PREFIX=... DESTDIR=...`, and a .deb in $(BUILD)/.
PREFIX ?= /usr/local

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	@cd $(BUILD) && cpack -G DEB

# The README's pictures, made again by the programs themselves.
pictures: build
	@scripts/make-pictures $(BUILD)
