# Thin wrapper over the CMake presets, plus the build that testing frameworks expect.
#
#   make                 the optimised engine, build/release/marlet (as make build)
#   make run             builds it and starts it on this terminal
#   make test            builds everything and runs every test
#   make EXE=<path>      the optimised engine at <path>, with nothing but make and the
#                        compiler (CXX=<compiler> is honoured, CC= accepted): OpenBench's way
#   make install         the same engine, its manual page, licence and notices under
#                        $(DESTDIR)$(PREFIX) (default /usr/local); make uninstall removes them
#   make windows         the Windows engine, build/windows/marlet.exe, cross-built
#   make wasm            the WebAssembly engine and its npm package in build/wasm
#   make mpi             the engine that searches across machines over MPI (Open MPI),
#                        build/mpi/marlet-mpi, started by mpirun
#   make serve           the page of web/ (play and analyse in a browser) on a local server
#   make dist            the release archives in dist/: the three x86-64 Linux engines (linked
#                        statically), the ARM one, the Windows one, the npm package and the
#                        source, each with the licence, notices, manual page and a README,
#                        and their SHA-256 sums
#   make net             the evaluation network of nets/ anew: self-play data, then training
#                        (NNUE_DATA=<folder> holds the data, default build/nnue-data; about
#                        an hour and a quarter on 8 cores, and it resumes where it stopped)
#
# ARCH= names the processor each of these builds for (make, make run, make EXE=, make install,
# make windows, make bench): x86-64 (any x86-64 processor: the designed engine, and the
# default on x86-64 machines), x86-64-popcnt, x86-64-bmi2, or armv8 (64-bit ARM, cross-built
# on other machines, the default on ARM ones), or native (the fastest of them this processor
# runs, named as it is chosen). A build other than the default one lives in folders named
# after it: build/release-x86-64-bmi2/marlet, build/armv8/marlet, ...
# JOBS= is the number of compilations at once (default: as many as the processor has threads).
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
HOST_ARCH := $(shell uname -m)
ARCH ?= $(if $(filter aarch64 arm64,$(HOST_ARCH)),armv8,x86-64)
ARCHS := x86-64 x86-64-popcnt x86-64-bmi2 armv8
# ARCH=native: the fastest of these that this processor runs (tools/native-arch.sh says why).
ifeq ($(ARCH),native)
NATIVE := $(shell ./tools/native-arch.sh)
override ARCH := $(firstword $(subst :, ,$(NATIVE)))
ifeq ($(MAKELEVEL),0)
$(info ARCH=native chose $(NATIVE))
endif
endif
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

.PHONY: build run test bench deps clean profile exe install uninstall windows wasm serve mpi dist dist-engine net

# The packages each target needs, installed when missing (as root) or named (as another
# user) by tools/install-deps.sh: a build asks for its own and no more. make deps installs
# those of the engine; make deps SETS="test windows ..." those of other targets.
SETS ?= build
BUILD_SETS := $(if $(CROSS_ARM),armv8,build)
# The tests and the micro-benchmarks of make build: AUTO builds them where their libraries
# are installed; make test and make bench ask for them (ON).
BUILD_TESTS ?= AUTO
BUILD_BENCH ?= AUTO
deps:
	./tools/install-deps.sh $(SETS)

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
build:
	./tools/install-deps.sh $(BUILD_SETS)
	./tools/fathom-sources.sh $(FATHOM_SOURCES) || echo "no Fathom sources: the ARM engine is built without tablebases"
	cmake --preset armv8 -DMARLET_FATHOM_SOURCES=$(CURDIR)/$(FATHOM_SOURCES)
	cmake --build --preset armv8 -j $(JOBS)
else
build:
	./tools/install-deps.sh $(BUILD_SETS)
	$(MAKE) --no-print-directory profile || { rm -rf $(PROFILE_DIR); echo "no profile: building without one"; }
	cmake --preset release $(call CMAKE_ARCH,release) -DMARLET_TESTS=$(BUILD_TESTS) -DMARLET_BENCH=$(BUILD_BENCH)
	cmake --build build/release$(SUFFIX) -j $(JOBS)
endif

# The engine of a search across machines: the Release engine (with its profile) and the
# cluster code, linked with Open MPI.
mpi:
	./tools/install-deps.sh mpi
	@test "$(ARCH)" != armv8 || { echo "the MPI engine is built for x86-64 processors: ARCH= takes an x86-64 build"; exit 1; }
	$(MAKE) --no-print-directory profile || { rm -rf $(PROFILE_DIR); echo "no profile: building without one"; }
	cmake --preset mpi $(call CMAKE_ARCH,mpi)
	cmake --build build/mpi$(SUFFIX) -j $(JOBS)

# Builds the Release engine and starts it on this terminal.
run: BUILD_SETS := $(if $(CROSS_ARM),armv8 qemu,build)
run: build
	$(if $(CROSS_ARM),qemu-aarch64 )./$(ENGINE)

# Builds and runs every test: the optimised Release build (with the engine's own self-test
# and the bench signature), the address/undefined-behaviour sanitizer build, the
# multi-thread searches and perft under the thread sanitizer, a minute of each fuzz target
# under the address and undefined-behaviour sanitizers, the Windows engine under Wine, the
# WebAssembly engine under Node and its page in headless Chromium, the processor builds, the
# MPI engine under mpirun with one to three ranks, and the release archives' engines.
test:
	./tools/install-deps.sh test
	$(MAKE) --no-print-directory build ARCH=x86-64 BUILD_TESTS=ON BUILD_BENCH=ON
	ctest --preset release -j $(JOBS)
	cmake --preset sanitize -DMARLET_TESTS=ON
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	cmake --preset tsan -DMARLET_TESTS=ON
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
	$(MAKE) --no-print-directory dist
	./tests/build/dist_archives.sh dist

# The Windows engine, cross-built with MinGW-w64 and linked statically; it runs under Wine.
# It compiles in Fathom from Debian's source package, or is built without tablebases where
# that cannot be had.
windows:
	./tools/install-deps.sh windows
	@test "$(ARCH)" != armv8 || { echo "there is no 64-bit ARM Windows engine: ARCH= takes an x86-64 build"; exit 1; }
	./tools/fathom-sources.sh $(FATHOM_SOURCES) || echo "no Fathom sources: the Windows engine is built without tablebases"
	cmake --preset windows -B build/windows$(SUFFIX) -DMARLET_ARCH=$(ARCH) -DMARLET_FATHOM_SOURCES=$(CURDIR)/$(FATHOM_SOURCES)
	cmake --build build/windows$(SUFFIX) -j $(JOBS) --target marlet

# The WebAssembly engine with Debian's emscripten, and the npm package around it.
wasm:
	./tools/install-deps.sh wasm
	cmake --preset wasm
	cmake --build --preset wasm -j $(JOBS) --target marlet

# The page on http://127.0.0.1:8026/ (PORT=<n> for another port), with the headers that
# give it the engine's threads; its packages come from the npm registry once.
PORT ?= 8026
serve: wasm
	./tools/install-deps.sh serve
	@[ web/node_modules/.package-lock.json -nt web/package-lock.json ] || npm ci --prefix web --no-audit --no-fund
	node web/serve.mjs --port $(PORT)

# The release archives. The Linux x86-64 engines of the archives are the Release engines
# (with their profiles) linked statically with Fathom's sources compiled in, so that they run
# on any x86-64 Linux without the system's libraries; they build in build/dist-<ARCH>.
DIST_X86 := x86-64 x86-64-popcnt x86-64-bmi2
dist:
	./tools/install-deps.sh dist
	./tools/fathom-sources.sh $(FATHOM_SOURCES) || echo "no Fathom sources: the release engines are built without tablebases"
	for arch in $(DIST_X86); do $(MAKE) --no-print-directory dist-engine ARCH=$$arch || exit 1; done
	$(MAKE) --no-print-directory build ARCH=armv8
	$(MAKE) --no-print-directory windows ARCH=x86-64
	$(MAKE) --no-print-directory wasm
	./tools/make-dist.sh dist $(FATHOM_SOURCES)

dist-engine:
	$(MAKE) --no-print-directory profile || { rm -rf $(PROFILE_DIR); echo "no profile: building without one"; }
	cmake --preset release -B build/dist-$(ARCH) -DMARLET_ARCH=$(ARCH) -DMARLET_PGO_DIR=$(CURDIR)/$(PROFILE_DIR) \
		-DMARLET_TESTS=OFF -DMARLET_BENCH=OFF \
		$(if $(wildcard $(FATHOM_SOURCES)/tbprobe.c),-DMARLET_FATHOM_SOURCES=$(CURDIR)/$(FATHOM_SOURCES),-DMARLET_SYZYGY=OFF) \
		-DCMAKE_EXE_LINKER_FLAGS=-static
	cmake --build build/dist-$(ARCH) -j $(JOBS) --target marlet

# The evaluation network: the engine's self-play data, then the trainer (tools/nnue).
NNUE_DATA ?= build/nnue-data
net: build
	./tools/install-deps.sh net
	./tools/nnue/make-net.sh $(ENGINE) $(NNUE_DATA)

bench: BUILD_SETS := $(if $(CROSS_ARM),armv8 qemu,bench)
bench: BUILD_BENCH := ON
bench: build
	$(if $(CROSS_ARM),qemu-aarch64 )./$(dir $(ENGINE))bench/marlet_bench

install: $(EXE_DIR)/marlet
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man6 $(DESTDIR)$(PREFIX)/share/doc/marlet
	install -m 755 $(EXE_DIR)/marlet $(DESTDIR)$(PREFIX)/bin/marlet
	install -m 644 docs/marlet.6 $(DESTDIR)$(PREFIX)/share/man/man6/marlet.6
	install -m 644 LICENSE NOTICES $(DESTDIR)$(PREFIX)/share/doc/marlet/

uninstall:
	rm -f $(DESTDIR)$(PREFIX)/bin/marlet $(DESTDIR)$(PREFIX)/share/man/man6/marlet.6
	rm -rf $(DESTDIR)$(PREFIX)/share/doc/marlet

clean:
	rm -rf build dist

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
ARCH_FLAGS_x86-64-bmi2 := -DMARLET_ARCH_X86_64_BMI2 -mpopcnt -mbmi -mbmi2 -mavx2
ARCH_FLAGS_armv8 := -DMARLET_ARCH_ARMV8 $(if $(CROSS_ARM),-static)
CHECK_SOURCE := src/uci/processor_check.cpp
CHECK_OBJECT := $(EXE_DIR)/processor_check.o
# The search across machines (src/cluster) belongs to make mpi alone.
ENGINE_SOURCES := $(filter-out $(CHECK_SOURCE) src/cluster/%,$(sort $(wildcard src/*/*.cpp)))
# The net built into the engine (nets/default names it), as a generated source.
NET_FILE := nets/$(firstword $(file < nets/default))
NET_SOURCE := $(EXE_DIR)/net/embedded_net.cpp
ENGINE_SOURCES += $(NET_SOURCE)
IS_GCC := $(if $(CROSS_ARM),,$(shell $(CXX) --version 2>/dev/null | grep -qi 'free software foundation' && echo yes))
# The Syzygy tablebases come with the system's Fathom library (Debian's libfathom-dev) where
# it is installed; without it the engine is built without them.
HAS_FATHOM := $(shell printf '\043include <tbprobe.h>\nint main() { return tb_init("") ? 0 : 1; }\n' | \
	$(CXX) -x c++ - -lfathom -o /dev/null 2>/dev/null && echo yes)
SYZYGY_FLAGS := $(if $(HAS_FATHOM),-DMARLET_SYZYGY)
SYZYGY_LIBS := $(if $(HAS_FATHOM),-lfathom)
ENGINE_FLAGS := -std=c++20 -O3 -DNDEBUG -pthread -Wall -Wextra -I$(CURDIR)/src $(ARCH_FLAGS_$(ARCH)) \
	$(if $(IS_GCC)$(CROSS_ARM),-flto=auto,-flto) $(SYZYGY_FLAGS)
# The compiler and its flags are recorded in the build folder: a change of either (CXX=clang++
# after a g++ build, another ARCH's flags, Fathom found or not) compiles every object anew.
BUILD_LINE := $(CXX) $(shell $(CXX) -dumpfullversion -dumpversion 2>/dev/null) $(ENGINE_FLAGS) $(if $(IS_GCC),profile) $(SYZYGY_LIBS)
BUILD_RECORD := $(EXE_DIR)/compiler
ifneq ($(EXE)$(filter install $(EXE_DIR)/%,$(MAKECMDGOALS)),)
$(shell mkdir -p $(EXE_DIR) && { echo '$(BUILD_LINE)' | cmp -s - $(BUILD_RECORD) || echo '$(BUILD_LINE)' > $(BUILD_RECORD); })
endif
GENERATE_OBJECTS := $(ENGINE_SOURCES:%.cpp=$(EXE_DIR)/generate/%.o)
USE_OBJECTS := $(ENGINE_SOURCES:%.cpp=$(EXE_DIR)/use/%.o)
PROFILE_FLAGS = -fprofile-dir=$(CURDIR)/$(EXE_DIR)/profile -fprofile-prefix-path=$(CURDIR)/$(EXE_DIR)/$(1)
# Compiles $< in stage folder $(1) with the flags $(2); each object also depends on the
# headers it includes.
compile = @mkdir -p $(@D) && cd $(EXE_DIR)/$(1) && echo "$(CXX) ... $(2) -c $<" && \
	$(CXX) $(ENGINE_FLAGS) $(2) -MMD -MP -MT $@ -MF $(CURDIR)/$(@:.o=.d) -c $(CURDIR)/$< -o $*.o
-include $(GENERATE_OBJECTS:.o=.d) $(USE_OBJECTS:.o=.d)

ifeq ($(IS_GCC),yes)
$(EXE_DIR)/generate/%.o: %.cpp $(BUILD_RECORD)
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
$(EXE_DIR)/use/%.o: %.cpp $(EXE_DIR)/profile/stamp $(BUILD_RECORD)
	$(call compile,use,-fprofile-use -fprofile-partial-training -Wno-missing-profile -Wno-coverage-mismatch \
		$(KEEP_BRANCHES) $(call PROFILE_FLAGS,use))
else
$(EXE_DIR)/use/%.o: %.cpp $(BUILD_RECORD)
	$(call compile,use,)
endif

$(NET_SOURCE): $(NET_FILE) nets/default tools/embed-net.sh
	@mkdir -p $(@D)
	sh tools/embed-net.sh $(NET_FILE) $@

$(CHECK_OBJECT): $(CHECK_SOURCE) $(BUILD_RECORD)
	@mkdir -p $(@D)
	$(CXX) -std=c++20 -O2 -Wall -Wextra -I$(CURDIR)/src $(filter -D%,$(ARCH_FLAGS_$(ARCH))) \
		$(if $(filter x86-64-%,$(ARCH)),-mno-popcnt -mno-bmi -mno-bmi2 -mno-avx2) -MMD -MP -c $< -o $@
-include $(CHECK_OBJECT:.o=.d)

$(EXE_DIR)/marlet: $(USE_OBJECTS) $(CHECK_OBJECT)
	$(CXX) $(ENGINE_FLAGS) $(KEEP_BRANCHES) $^ $(SYZYGY_LIBS) -o $@

exe: $(EXE_DIR)/marlet
	@test -n "$(EXE)" || { echo "make exe needs EXE=<path>"; exit 1; }
	@mkdir -p $(dir $(EXE))
	cp $(EXE_DIR)/marlet $(EXE)
