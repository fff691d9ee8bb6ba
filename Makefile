BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local

.PHONY: deps configure build run test bench fuzz fuzz-deps install clean tsan sanitize

deps:
	@./scripts/install-deps.sh

# Optimised as released, without debug information, which costs a third of the build's time; a build folder
# of your own (cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo) has it.
configure: deps
	@cmake -S . -B $(BUILD) -DSORV_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null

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
	@cmake --build $(BUILD) -j $(JOBS) --target sorv sorv_bench sorv_orb_bench sorv_orb_png >$(BUILD)/bench-build.log 2>&1 \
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
	@cmake -S . -B $(FUZZ_BUILD) -DSORV_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSORV_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target sorv_fuzzers >$(FUZZ_BUILD)/fuzz-build.log 2>&1 \
		|| { cat $(FUZZ_BUILD)/fuzz-build.log; exit 1; }
	@./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The program, its menu entry and its icon under PREFIX (default ~/.local).
install: configure
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target sorv
	@cmake --install $(BUILD) --strip

# ThreadSanitizer over the test binaries of the threaded code (the hang watchdog, termination signals, clean
# children, the analytics client's thread, the updater), each test in a process of its own, in a build folder
# of its own. Qt and GLib are not instrumented: what they do themselves goes unchecked, our code is checked
# wherever it runs (scripts/tsan.supp says why it holds no entry). No part of `make test` or CI.
TSAN_BUILD ?= build-tsan
TSAN_OPTIONS_SORV = suppressions=$(CURDIR)/scripts/tsan.supp ignore_noninstrumented_modules=1 second_deadlock_stack=1
tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DSORV_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
	@TSAN_OPTIONS="$(TSAN_OPTIONS_SORV)" cmake --build $(TSAN_BUILD) -j $(JOBS) --target tests_app tests_analytics tests_update
	cd $(TSAN_BUILD) && TSAN_OPTIONS="$(TSAN_OPTIONS_SORV)" \
		ctest --output-on-failure -j $(JOBS) -E '_NOT_BUILT$$|^Program\.'

# AddressSanitizer and UndefinedBehaviorSanitizer over every test, in a build folder of its own. Leaks are
# reported too: what Qt and GLib still hold at exit is reachable, so it needs no suppression. No part of
# `make test` or CI.
ASAN_BUILD ?= build-asan
ASAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
ASAN_OPTIONS_SORV = detect_leaks=1 detect_stack_use_after_return=1
sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -DSORV_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
	@ASAN_OPTIONS=detect_leaks=0 cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS="$(ASAN_OPTIONS_SORV)" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
		ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
