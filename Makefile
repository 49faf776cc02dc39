# Thin wrapper over the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: run build test bench deps clean

deps:
	./tools/install-deps.sh

# Builds the Release engine and starts it on this terminal.
run: build
	./build/release/marlet

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Builds and runs every test: the Release build (with the engine's own self-test and the
# bench signature), the address/undefined-behaviour sanitizer build, and the
# multi-thread searches and perft under the thread sanitizer, and a minute of each fuzz
# target under the address and undefined-behaviour sanitizers.
test: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target marlet marlet_tests
	ctest --preset tsan -j $(JOBS) -R '^Threaded(Search|Perft)\.'
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	./tools/run-fuzzers.sh 60

bench: build
	./build/release/bench/marlet_bench

clean:
	rm -rf build
