# The two set-up commands: `make demo` and `make test`.
#
# `make test` builds and tests build/, then runs the whole suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer (build-asan/), then builds the fuzz targets with clang and
# runs each for a bounded time (build-fuzz/). Each stage can also run alone: `make test-plain`,
# `make test-asan`, `make test-fuzz`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Seconds each fuzz target runs in `make test`.
FUZZ_SECONDS ?= 30

# float-cast-overflow is part of "undefined" in clang but must be named for g++.
SANITIZE := -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all \
	-fno-omit-frame-pointer
# A sanitizer report ends the process with status 86, which no test takes for a normal outcome
# (the program itself ends with 0 or 1), and a leak counts as a report.
SANITIZER_ENV := ASAN_OPTIONS=exitcode=86:detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
	UBSAN_OPTIONS=exitcode=86:print_stacktrace=1:halt_on_error=1

.PHONY: all build test test-plain build-asan test-asan build-fuzz test-fuzz test-r r-install demo \
	install clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-r
	$(MAKE) test-asan
	$(MAKE) test-fuzz

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The benchmarks are left out: they time the optimised kernels, which the sanitizers slow.
build-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DLINDQVAR_BENCHMARKS=OFF \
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

# R CMD check of the R package (r/), with its tests against the build's lindqvar-max. Skipped
# when R with Rcpp and testthat is not installed.
R_READY := Rscript -e 'quit(status = !all(sapply(c("Rcpp", "testthat"), requireNamespace, quietly = TRUE)))'
test-r: build
	@if command -v Rscript >/dev/null 2>&1 && $(R_READY) >/dev/null 2>&1; then \
		JOBS=$(JOBS) bash r/check $(BUILD); \
	else echo "R package check skipped: R with Rcpp and testthat is not installed"; fi

# The R package, for the current user (R's user library; R_LIB=DIR for another).
r-install: build
	JOBS=$(JOBS) bash r/install $(BUILD)

demo: build
	bash examples/run-demo $(BUILD)/lindqvar

# The programs and the man page, under PREFIX (default /usr/local): make install PREFIX=~/.local
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
