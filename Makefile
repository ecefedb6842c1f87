# SPDX-License-Identifier: MIT
# Thin front end over CMake: `make`, `make view [FILE=path]`, `make check`, `make test`,
# `make install [PREFIX=dir]`, `make deb`, and the instrumented builds `make fuzz [FUZZ_SECONDS=N]`,
# `make test-asan` and `make test-tsan`; `make bench` measures the programs against their peers
# (bench/README.md).
BUILD ?= build
JOBS ?= $(shell nproc)
FILE ?= src/lib/event_loop.cpp
PREFIX ?= /usr/local

.PHONY: all deps configure build view check test install deb test-deb fuzz test-asan test-tsan \
  bench clean

all: build

deps:
	@scripts/deps

# The builds for the suite (configure, check, test-asan, fuzz) stop on a compiler warning
# (SCRIVEL_WERROR); the others (view, install, deb, bench) only show it.
configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
	  -DSCRIVEL_WERROR=ON -DSCRIVEL_FUZZ_SMOKE=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what the viewer needs: the packages of `scripts/deps --view`, and the library, tinct and
# tinct-scrivel. A fresh build directory is configured without the tests; one that `make test`
# configured is used as it is.
view:
	@scripts/deps --view
	@test -f $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target view_programs
	PATH="$(CURDIR)/$(BUILD)/bin:$$PATH" $(BUILD)/bin/tinct-scrivel "$(FILE)"

# The edit-build-test loop: the one build in $(BUILD) and its suite, without what `make test`
# adds (the clang build of the fuzz targets and their smoke tests, the packages, the sanitizer
# build). It works in the same build directory as `make test`, so that neither rebuilds what the
# other built: it only switches the fuzz smoke tests off there, and `make test` on again.
check: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
	  -DSCRIVEL_WERROR=ON -DSCRIVEL_FUZZ_SMOKE=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# The suite, then the same suite under the sanitizers (on two cores the whole takes ten minutes).
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300
	@if command -v dpkg-deb >/dev/null; then $(MAKE) --no-print-directory test-deb; fi
	@$(MAKE) --no-print-directory test-asan

# Only what is installed: the packages of `scripts/deps --install`, and the library, the two
# programs and the man pages. A fresh build directory is configured without the tests; one that
# `make test` configured is used as it is, and its tests are not built either. Configuring again
# finds a scdoc installed since.
install:
	@scripts/deps --install
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $$(test -f $(BUILD)/CMakeCache.txt || echo -DBUILD_TESTING=OFF) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target installed_parts
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# Debian packages (tinct, libscrivelX.Y, libscrivel-dev) in $(DEB_BUILD)/packages/, from a
# build of their own for /usr with Debian's build flags; `make test-deb` checks them.
DEB_BUILD ?= build-deb
deb: deps
	@export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	  cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	  -DBUILD_TESTING=OFF -DSCRIVEL_WERROR=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS)
	@rm -rf $(DEB_BUILD)/packages
	@cd $(DEB_BUILD) && cpack -G DEB

test-deb: deb
	tests/package/check_packages.sh $(DEB_BUILD) .

# libFuzzer targets (clang) in their own build; with FUZZ_SECONDS, each runs that long.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 0
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-19 -DSCRIVEL_FUZZ=ON \
	  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIVEL_WERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@if [ "$(FUZZ_SECONDS)" != 0 ]; then fuzz/run.sh $(FUZZ_BUILD)/bin $(FUZZ_BUILD) $(FUZZ_SECONDS); fi

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (g++). Reports of the
# programs that tests start go to files too, so one that no exit status shows still fails the run.
ASAN_BUILD ?= build-asan
ASAN_REPORTS = $(CURDIR)/$(ASAN_BUILD)/sanitizer-reports
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DSCRIVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSCRIVEL_WERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@rm -rf $(ASAN_REPORTS) && mkdir -p $(ASAN_REPORTS)
	ASAN_OPTIONS=log_path=$(ASAN_REPORTS)/asan:detect_leaks=1:strict_string_checks=1 \
	UBSAN_OPTIONS=log_path=$(ASAN_REPORTS)/ubsan:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 600
	@if [ -n "$$(ls -A $(ASAN_REPORTS))" ]; then cat $(ASAN_REPORTS)/*; \
	  echo "test-asan: sanitizer reports in $(ASAN_REPORTS)"; exit 1; fi
	@$(MAKE) --no-print-directory test-tsan

# The library's threads (the feed between producers and the loop) under ThreadSanitizer: the
# library alone, and only the tests that run threads.
TSAN_BUILD ?= build-tsan
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DSCRIVEL_TSAN=ON -DSCRIVEL_PROGRAMS=OFF -DBUILD_TESTING=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIVEL_WERROR=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target scrivel_thread_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_BUILD)/bin/scrivel_thread_tests

# An optimised build of its own with the benchmark programs, then one table of results.
BENCH_BUILD ?= build-bench
bench:
	@scripts/deps --bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DSCRIVEL_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	/usr/bin/python3 bench/run.py --build $(BENCH_BUILD) --table $(BENCH_BUILD)/bench-table.md

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(DEB_BUILD)
