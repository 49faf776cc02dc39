# Thin wrapper over the CMake presets, plus the build that testing frameworks expect.
#
#   make                 the optimised engine, build/release/marlet (as make build)
#   make run             builds it and starts it on this terminal
#   make test            builds everything and runs every test
#   make EXE=<path>      the optimised engine at <path>, with nothing but make and the
#                        compiler (CXX=<compiler> is honoured, CC= accepted): OpenBench's way
#   make install         the same engine and its manual page under $(DESTDIR)$(PREFIX)
#                        (default /usr/local); make uninstall removes them
#   make windows         the Windows engine, build/windows/marlet.exe, cross-built
#   make wasm            the WebAssembly engine and its npm package in build/wasm
#   make mpi             the engine that searches across machines over MPI (Open MPI),
#                        build/mpi/marlet-mpi, started by mpirun
#   make serve           the page of web/ (play and analyse in a browser) on a local server
#   make net             the evaluation network of nets/ anew: self-play data, then training
#                        (NNUE_DATA=<folder> holds the data, default build/nnue-data; about
#                        an hour and a quarter on 8 cores, and it resumes where it stopped)
#
# ARCH= names the processor each of these builds for (make, make run, make EXE=, make install,
# make windows, make bench): x86-64 (any x86-64 processor: the designed engine, and the
# default on x86-64 machines), x86-64-popcnt, x86-64-bmi2, or armv8 (64-bit ARM, cross-built
# on other machines, the default on ARM ones). A build other than the default one lives in
# folders named after it: build/release-x86-64-bmi2/marlet, build/armv8/marlet, ...
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
HOST_ARCH := $(shell uname -m)
ARCH ?= $(if $(filter aarch64 arm64,$(HOST_ARCH)),armv8,x86-64)
ARCHS := x86-64 x86-64-popcnt x86-64-bmi2 armv8
ifeq ($(filter $(ARCH),$(ARCHS)),)
$(error ARCH=$(ARCH) names no build; the builds are $(ARCHS))
endif
SUFFIX := $(if $(filter x86-64,$(ARCH)),,-$(ARCH))
PROFILE_DIR := build/pgo-profile$(SUFFIX)
EXE_DIR := build/exe$(SUFFIX)
# The 64-bit ARM engine is cross-built (and run under qemu-aarch64) on any other machine.
CROSS_ARM := $(if $(and $(filter armv8,$(ARCH)),$(filter-out aarch64 arm64,$(HOST_ARCH))),yes)
ifeq ($(ARCH),armv8)
ENGINE := build/armv8/marlet
else
ENGINE := build/release$(SUFFIX)/marlet
endif
# Fathom's C sources, for the engines of systems without the library (Windows, ARM).
FATHOM_SOURCES := build/fathom-src
# The CMake builds of the x86-64 engines: the presets' folders, or folders of the build's name.
CMAKE_ARCH = -B build/$(1)$(SUFFIX) -DMARLET_ARCH=$(ARCH) -DMARLET_PGO_DIR=$(CURDIR)/$(PROFILE_DIR)

ifdef EXE
.DEFAULT_GOAL := exe
else
.DEFAULT_GOAL := build
endif

.PHONY: build run test bench deps clean profile exe install uninstall windows wasm serve mpi net

deps:
	./tools/install-deps.sh

# The training run: an instrumented engine runs bench and leaves the profile that the
# Release build of the engine is optimised with, anew whenever the instrumented engine
# changed. Where none can be made the engine is built without one.
profile:
	cmake --preset pgo-generate $(call CMAKE_ARCH,pgo-generate)
	cmake --build build/pgo-generate$(SUFFIX) -j $(JOBS) --target marlet
	@if [ ! $(PROFILE_DIR)/stamp -nt build/pgo-generate$(SUFFIX)/marlet ]; then \
		rm -rf $(PROFILE_DIR) && ./build/pgo-generate$(SUFFIX)/marlet bench > /dev/null && touch $(PROFILE_DIR)/stamp; fi

ifeq ($(ARCH),armv8)
# Built without a profile: its training run would need an ARM processor. It compiles in
# Fathom from Debian's source package, as the Windows engine does.
build: deps
	./tools/fathom-sources.sh $(FATHOM_SOURCES) || echo "no Fathom sources: the ARM engine is built without tablebases"
	cmake --preset armv8 -DMARLET_FATHOM_SOURCES=$(CURDIR)/$(FATHOM_SOURCES)
	cmake --build --preset armv8 -j $(JOBS)
else
build: deps
	$(MAKE) --no-print-directory profile || { rm -rf $(PROFILE_DIR); echo "no profile: building without one"; }
	cmake --preset release $(call CMAKE_ARCH,release)
	cmake --build build/release$(SUFFIX) -j $(JOBS)
endif

# The engine of a search across machines: the Release engine (with its profile) and the
# cluster code, linked with Open MPI.
mpi: deps
	@test "$(ARCH)" != armv8 || { echo "the MPI engine is built for x86-64 processors: ARCH= takes an x86-64 build"; exit 1; }
	$(MAKE) --no-print-directory profile || { rm -rf $(PROFILE_DIR); echo "no profile: building without one"; }
	cmake --preset mpi $(call CMAKE_ARCH,mpi)
	cmake --build build/mpi$(SUFFIX) -j $(JOBS)

# Builds the Release engine and starts it on this terminal.
run: build
	$(if $(CROSS_ARM),qemu-aarch64 )./$(ENGINE)

# Builds and runs every test: the optimised Release build (with the engine's own self-test
# and the bench signature), the address/undefined-behaviour sanitizer build, the
# multi-thread searches and perft under the thread sanitizer, a minute of each fuzz target
# under the address and undefined-behaviour sanitizers, the Windows engine under Wine, the
# WebAssembly engine under Node and its page in headless Chromium, the processor builds, and
# the MPI engine under mpirun with one to three ranks.
test:
	$(MAKE) --no-print-directory build ARCH=x86-64
	ctest --preset release -j $(JOBS)
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target marlet marlet_tests
	ctest --preset tsan -j $(JOBS) -R '^(Threaded(Search|Perft)|TableFill)\.'
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	./tools/run-fuzzers.sh 60
	$(MAKE) --no-print-directory windows ARCH=x86-64
	./tests/build/windows_engine.sh build/windows/marlet.exe build/release/marlet README.md tests/data/perft_suite.epd \
		tests/data/syzygy tests/data/syzygy_positions.txt
	$(MAKE) --no-print-directory wasm
	./tests/wasm/run.sh
	./tests/build/arch_builds.sh $(JOBS)
	$(MAKE) --no-print-directory mpi ARCH=x86-64
	ctest --preset mpi

# The Windows engine, cross-built with MinGW-w64 and linked statically; it runs under Wine.
# It compiles in Fathom from Debian's source package, or is built without tablebases where
# that cannot be had.
windows: deps
	@test "$(ARCH)" != armv8 || { echo "there is no 64-bit ARM Windows engine: ARCH= takes an x86-64 build"; exit 1; }
	./tools/fathom-sources.sh $(FATHOM_SOURCES) || echo "no Fathom sources: the Windows engine is built without tablebases"
	cmake --preset windows -B build/windows$(SUFFIX) -DMARLET_ARCH=$(ARCH) -DMARLET_FATHOM_SOURCES=$(CURDIR)/$(FATHOM_SOURCES)
	cmake --build build/windows$(SUFFIX) -j $(JOBS) --target marlet

# The WebAssembly engine with Debian's emscripten, and the npm package around it.
wasm: deps
	cmake --preset wasm
	cmake --build --preset wasm -j $(JOBS) --target marlet

# The page on http://127.0.0.1:8026/ (PORT=<n> for another port), with the headers that
# give it the engine's threads; its packages come from the npm registry once.
serve: wasm
	@[ web/node_modules/.package-lock.json -nt web/package-lock.json ] || npm ci --prefix web --no-audit --no-fund
	node web/serve.mjs

# The evaluation network: the engine's self-play data, then the trainer (tools/nnue).
NNUE_DATA ?= build/nnue-data
net: build
	./tools/nnue/make-net.sh $(ENGINE) $(NNUE_DATA)

bench: build
	$(if $(CROSS_ARM),qemu-aarch64 )./$(dir $(ENGINE))bench/marlet_bench

install: $(EXE_DIR)/marlet
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man6
	install -m 755 $(EXE_DIR)/marlet $(DESTDIR)$(PREFIX)/bin/marlet
	install -m 644 docs/marlet.6 $(DESTDIR)$(PREFIX)/share/man/man6/marlet.6

uninstall:
	rm -f $(DESTDIR)$(PREFIX)/bin/marlet $(DESTDIR)$(PREFIX)/share/man/man6/marlet.6

clean:
	rm -rf build

# The engine without CMake (for make EXE= and make install): every source compiled twice, instrumented and then with the
# profile of a bench run, both with link-time optimisation. A compiler that cannot make a
# profile (or a training run that fails, or a cross build) gives the engine without one. Each
# stage compiles in a folder of its own under the same relative object names, which is what
# names the profile of a file's internal functions. The test of the processor is compiled
# on its own, for plain x86-64 and without link-time optimisation (src/uci/processor_check.cpp).
ifeq ($(CROSS_ARM)$(origin CXX),yesdefault)
CXX := aarch64-linux-gnu-g++
endif
ARCH_FLAGS_x86-64 :=
ARCH_FLAGS_x86-64-popcnt := -DMARLET_ARCH_X86_64_POPCNT -mpopcnt
ARCH_FLAGS_x86-64-bmi2 := -DMARLET_ARCH_X86_64_BMI2 -mpopcnt -mbmi -mbmi2
ARCH_FLAGS_armv8 := -DMARLET_ARCH_ARMV8 $(if $(CROSS_ARM),-static)
CHECK_SOURCE := src/uci/processor_check.cpp
CHECK_OBJECT := $(EXE_DIR)/processor_check.o
# The search across machines (src/cluster) belongs to make mpi alone.
ENGINE_SOURCES := $(filter-out $(CHECK_SOURCE) src/cluster/%,$(sort $(wildcard src/*/*.cpp)))
IS_GCC := $(if $(CROSS_ARM),,$(shell $(CXX) --version 2>/dev/null | grep -qi 'free software foundation' && echo yes))
# The Syzygy tablebases come with the system's Fathom library (Debian's libfathom-dev) where
# it is installed; without it the engine is built without them.
HAS_FATHOM := $(shell printf '\043include <tbprobe.h>\nint main() { return tb_init("") ? 0 : 1; }\n' | \
	$(CXX) -x c++ - -lfathom -o /dev/null 2>/dev/null && echo yes)
SYZYGY_FLAGS := $(if $(HAS_FATHOM),-DMARLET_SYZYGY)
SYZYGY_LIBS := $(if $(HAS_FATHOM),-lfathom)
ENGINE_FLAGS := -std=c++20 -O3 -DNDEBUG -pthread -Wall -Wextra -I$(CURDIR)/src $(ARCH_FLAGS_$(ARCH)) \
	$(if $(IS_GCC)$(CROSS_ARM),-flto=auto,-flto) $(SYZYGY_FLAGS)
GENERATE_OBJECTS := $(ENGINE_SOURCES:%.cpp=$(EXE_DIR)/generate/%.o)
USE_OBJECTS := $(ENGINE_SOURCES:%.cpp=$(EXE_DIR)/use/%.o)
PROFILE_FLAGS = -fprofile-dir=$(CURDIR)/$(EXE_DIR)/profile -fprofile-prefix-path=$(CURDIR)/$(EXE_DIR)/$(1)
# Compiles $< in stage folder $(1) with the flags $(2); each object also depends on the
# headers it includes.
compile = @mkdir -p $(@D) && cd $(EXE_DIR)/$(1) && echo "$(CXX) ... $(2) -c $<" && \
	$(CXX) $(ENGINE_FLAGS) $(2) -MMD -MP -MT $@ -MF $(CURDIR)/$(@:.o=.d) -c $(CURDIR)/$< -o $*.o
-include $(GENERATE_OBJECTS:.o=.d) $(USE_OBJECTS:.o=.d)

ifeq ($(IS_GCC),yes)
$(EXE_DIR)/generate/%.o: %.cpp
	$(call compile,generate,-fprofile-generate -fprofile-update=prefer-atomic $(call PROFILE_FLAGS,generate))

$(EXE_DIR)/marlet-generate: $(GENERATE_OBJECTS) $(CHECK_OBJECT)
	$(CXX) $(ENGINE_FLAGS) -fprofile-generate $^ $(SYZYGY_LIBS) -o $@

$(EXE_DIR)/profile/stamp: $(EXE_DIR)/marlet-generate
	rm -rf $(EXE_DIR)/profile
	./$(EXE_DIR)/marlet-generate bench > /dev/null || echo "the training run failed: no profile"
	mkdir -p $(EXE_DIR)/profile && touch $@

# As in the CMake build, the profile's loop unrolling, peeling and tail duplication stay off:
# they turn the branch-free choice of the best-scored move into mispredicted branches.
KEEP_BRANCHES := -fno-unroll-loops -fno-peel-loops -fno-tracer
$(EXE_DIR)/use/%.o: %.cpp $(EXE_DIR)/profile/stamp
	$(call compile,use,-fprofile-use -fprofile-partial-training -Wno-missing-profile -Wno-coverage-mismatch \
		$(KEEP_BRANCHES) $(call PROFILE_FLAGS,use))
else
$(EXE_DIR)/use/%.o: %.cpp
	$(call compile,use,)
endif

$(CHECK_OBJECT): $(CHECK_SOURCE)
	@mkdir -p $(@D)
	$(CXX) -std=c++20 -O2 -Wall -Wextra -I$(CURDIR)/src $(filter -D%,$(ARCH_FLAGS_$(ARCH))) \
		$(if $(filter x86-64-%,$(ARCH)),-mno-popcnt -mno-bmi -mno-bmi2) -MMD -MP -c $< -o $@
-include $(CHECK_OBJECT:.o=.d)

$(EXE_DIR)/marlet: $(USE_OBJECTS) $(CHECK_OBJECT)
	$(CXX) $(ENGINE_FLAGS) $(KEEP_BRANCHES) $^ $(SYZYGY_LIBS) -o $@

exe: $(EXE_DIR)/marlet
	@test -n "$(EXE)" || { echo "make exe needs EXE=<path>"; exit 1; }
	@mkdir -p $(dir $(EXE))
	cp $(EXE_DIR)/marlet $(EXE)
