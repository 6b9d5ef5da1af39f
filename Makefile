# Two entry points: `make run` (the demo) and `make test` (everything, tested).
BUILD ?= build
JOBS ?= $(shell nproc)

TSAN_BUILD ?= build-tsan

.PHONY: all setup configure build run test test-threads bench clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@MAKEFLAGS= cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-demo $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-threads

# The threaded engine's tests again, under ThreadSanitizer.
test-threads: setup
	@cmake -S . -B $(TSAN_BUILD) -DEXCITER_TSAN=ON >/dev/null
	@MAKEFLAGS= cmake --build $(TSAN_BUILD) -j $(JOBS) --target pelmar_engine_tests pelmar_keying_tests
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 setarch $$(uname -m) -R ctest --output-on-failure -j $(JOBS) -L pelmar

# The keying timing benchmarks: they print their tables (BENCH_ARGS=--quick for a short run).
bench: build
	@$(BUILD)/bin/keying_bench $(BENCH_ARGS)
	@$(BUILD)/bin/pacing_bench $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(TSAN_BUILD)
