BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local

.PHONY: deps configure build run test bench fuzz fuzz-deps install clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests and the benchmark are built by the targets that run them.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target sorv
	./$(BUILD)/sorv

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Prints the figures alone: the build's own output is shown only when it fails.
bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target sorv sorv_bench sorv_orb_bench >$(BUILD)/bench-build.log 2>&1 \
		|| { cat $(BUILD)/bench-build.log; exit 1; }
	@./$(BUILD)/bench/sorv_bench --sorv ./$(BUILD)/sorv
	@echo
	@./$(BUILD)/bench/sorv_orb_bench

# Every libFuzzer harness of fuzz/, built with clang and the address and undefined-behaviour sanitizers in a
# build folder of its own, each run for FUZZ_SECONDS. No part of `make test`.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz-deps:
	@./scripts/install-deps.sh clang libclang-rt-14-dev

fuzz: fuzz-deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSORV_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target sorv_fuzzers >$(FUZZ_BUILD)/fuzz-build.log 2>&1 \
		|| { cat $(FUZZ_BUILD)/fuzz-build.log; exit 1; }
	@./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The program, its menu entry and its icon under PREFIX (default ~/.local).
install: configure
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target sorv
	@cmake --install $(BUILD) --strip

clean:
	rm -rf $(BUILD)
