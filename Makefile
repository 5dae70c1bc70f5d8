# The set-up commands: `make demo`, `make test`, `make format`.
#
# `make test` builds and tests build/ (the layer check and the R package's check, when R is
# installed, among the tests), then runs the whole suite again in a Debug build (build-debug/:
# -O0, the standard library's checks on), the parallel-engine, engine and table-analysis tests
# under ThreadSanitizer (build-tsan/), the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and finally builds the fuzz targets with clang and
# runs each for a bounded time (build-fuzz/). Each stage can also run
# alone: `make test-plain`, `make test-debug`, `make test-tsan`, `make test-asan`,
# `make test-fuzz`. `WERROR=ON` (CI) turns every warning into an error, except under
# AddressSanitizer.
BUILD ?= build
DEBUG_BUILD ?= build-debug
TSAN_BUILD ?= build-tsan
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Seconds each fuzz target runs in `make test`.
FUZZ_SECONDS ?= 30
WERROR ?= OFF
# The tests that run under ThreadSanitizer: the parallel engine, the engine-level suites and
# the table analysis, whose worker crew is a second parallel path.
TSAN_TESTS ?= ^(ParallelEngine|Analysis|Tallies)[.]|^tables[.](WorkerCrew|TableControl|Abundance|AgainstClassic)[.]

# float-cast-overflow is part of "undefined" in clang but must be named for g++.
SANITIZE := -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all \
	-fno-omit-frame-pointer
# A sanitizer report ends the process with status 86, which no test takes for a normal outcome
# (the program itself ends with 0 or 1), and a leak counts as a report.
SANITIZER_ENV := ASAN_OPTIONS=exitcode=86:detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
	UBSAN_OPTIONS=exitcode=86:print_stacktrace=1:halt_on_error=1

.PHONY: all build test test-plain build-debug test-debug build-tsan test-tsan build-asan test-asan \
	build-fuzz test-fuzz test-r r-install format format-check demo install clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DLINDQVAR_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-debug
	$(MAKE) test-tsan
	$(MAKE) test-asan
	$(MAKE) test-fuzz

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Unoptimised, with the bounds checks of the standard library: the same expected values must
# come out of the kernels at -O0 as at -O3.
build-debug:
	cmake -S . -B $(DEBUG_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLINDQVAR_BENCHMARKS=OFF \
		-DLINDQVAR_WERROR=$(WERROR) -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS
	cmake --build $(DEBUG_BUILD) -j $(JOBS)

test-debug: build-debug
	ctest --test-dir $(DEBUG_BUILD) --output-on-failure -j $(JOBS)

# Only the 32-bit tests and the program they run: the workers share nothing else.
build-tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DLINDQVAR_BENCHMARKS=OFF \
		-DLINDQVAR_WERROR=$(WERROR) \
		"-DCMAKE_CXX_FLAGS=-fsanitize=thread -g" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target lindqvar lindqvar_tests lqtables_tests

test-tsan: build-tsan
	TSAN_OPTIONS=exitcode=86:halt_on_error=1 ctest --test-dir $(TSAN_BUILD) --output-on-failure \
		-j $(JOBS) -R '$(TSAN_TESTS)'

# The benchmarks are left out: they time the optimised kernels, which the sanitizers slow.
# Warnings stay warnings here: with this instrumentation g++ reports values of the standard
# library's regex as maybe uninitialised where they are not.
build-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DLINDQVAR_BENCHMARKS=OFF \
		-DLINDQVAR_WERROR=OFF \
		"-DCMAKE_CXX_FLAGS=$(SANITIZE) -D_GLIBCXX_ASSERTIONS" \
		"-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE)"
	$(SANITIZER_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: build-asan
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

build-fuzz:
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
		-DLINDQVAR_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

test-fuzz: build-fuzz
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS)

# R CMD check of the R package (r/), with its tests against the build's lindqvar-max. It is
# also the CTest test r_package of build/, so make test and make test-plain run it. Skipped
# with one line when R with Rcpp and testthat is not installed.
test-r: build
	JOBS=$(JOBS) bash r/check $(BUILD) || [ $$? -eq 77 ]

# The R package, for the current user (R's user library; R_LIB=DIR for another).
r-install: build
	JOBS=$(JOBS) bash r/install $(BUILD)

# Advisory: the files whose layout differs from .clang-format (the tree is not reformatted in
# one sweep; see HACKING.md). `make format FILES="a.cpp b.h"` rewrites the files named.
CLANG_FORMAT ?= clang-format
format-check:
	@for f in $$(git ls-files '*.cpp' '*.h'); do \
		$(CLANG_FORMAT) "$$f" | cmp -s "$$f" - || echo "layout differs from .clang-format: $$f"; \
	done

format:
	@test -n "$(FILES)" || { echo 'usage: make format FILES="a.cpp b.h"' >&2; exit 2; }
	$(CLANG_FORMAT) -i $(FILES)

demo: build
	bash examples/run-demo $(BUILD)/lindqvar
	bash examples/run-tables-demo $(BUILD)/lindqvar-max $(BUILD)/lindqvar-plot

# The programs and the man page, under PREFIX (default /usr/local): make install PREFIX=~/.local
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(DEBUG_BUILD) $(TSAN_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
