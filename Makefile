# Build, test and try Trevanti. Every target first installs the Debian packages it needs and
# only those (scripts/deps.sh), and builds only what it runs.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: bench all build install package test test-normal test-sanitize test-tsan fuzz fuzz-smoke demo demo-dropfile config \
	clean format check-format tidy tidy-all build-tests build-sanitize build-tsan configure

all: build

# build/: the programs, the tests and the benchmarks.
configure:
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build:
	@scripts/deps.sh build
	@$(MAKE) --no-print-directory configure
	@cmake --build build -j $(JOBS) --target all benches

# The programs and the tests, without the benchmarks, which the tests never run.
build-tests:
	@scripts/deps.sh build
	@$(MAKE) --no-print-directory configure
	@cmake --build build -j $(JOBS)

# One clang build with the address and undefined-behaviour sanitizers serves the sanitizer
# tests and the fuzz targets.
build-sanitize:
	@scripts/deps.sh build-sanitize
	@cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_C_COMPILER=clang -DTREVANTI_SANITIZE=ON -DTREVANTI_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-sanitize -j $(JOBS)

test-normal: build-tests
	@scripts/deps.sh test-normal
	@cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	@scripts/deps.sh test-sanitize
	@cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The tests of the caller's connection under ThreadSanitizer: the port's I/O thread against
# the main flow, and every way out of the program joining it. The build's test programs hold
# only the files with these suites.
TSAN_SUITES = Serial|Port|Telnet|Connection|WayOut
build-tsan:
	@scripts/deps.sh build-tsan
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTREVANTI_TSAN=ON \
		-DTREVANTI_TSAN_SUITES='$(TSAN_SUITES)' $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target kit_tests serial_e2e_tests serial_probe

test-tsan: build-tsan
	@scripts/deps.sh test-tsan
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
		ctest --output-on-failure --no-tests=error -j $(JOBS) -R '^($(TSAN_SUITES))'

# The format, then side by side: the normal build and its tests; the sanitizer build, its tests
# and each fuzz target briefly; the ThreadSanitizer build and its tests; clang-tidy over every
# file. Everything builds with warnings as errors. Each phase's wall time is shown as it ends.
# The builds and clang-tidy run niced (PHASE:N), the normal build first, so the tests get the
# processor when they want it and the builds the rest.
TEST_PHASES = check-format configure -- "build-tests:5 test-normal" \
	"build-sanitize:10 test-sanitize fuzz-smoke" "build-tsan:15 test-tsan" "tidy-all:15"
test:
	@scripts/deps.sh test
	@scripts/phases.sh "$(MAKE) --no-print-directory" $(TEST_PHASES)

# Every tracked source as .clang-format has it, and each layer including only those beneath it.
check-format:
	@scripts/deps.sh check-format
	@clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')
	@scripts/check_layers.py

# clang-tidy with the committed .clang-tidy over the normal build's files, each file once,
# JOBS at a time; files unchanged since they last passed are skipped.
tidy: build
	@scripts/deps.sh tidy
	@scripts/tidy.py build $(JOBS)

# Every file, beside the build (make test): clang-tidy needs only the compile database.
tidy-all:
	@scripts/deps.sh tidy
	@scripts/tidy.py --all build $(JOBS)

# Runs each fuzz target briefly over its seed corpus, JOBS at a time.
fuzz-smoke: build-sanitize
	@scripts/deps.sh fuzz-smoke
	@scripts/fuzz.sh 10 $(JOBS)

# Longer fuzzing: FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 120
fuzz: build-sanitize
	@scripts/fuzz.sh $(FUZZ_SECONDS) $(JOBS)

# Into the product directory (default /opt/trevanti; PREFIX=... or DESTDIR=... to stage).
PREFIX ?=
install: build
	@cmake --install build $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package of the same tree, into build/.
package: build
	@scripts/deps.sh package
	@cd build && cpack -G DEB

bench: build
	@status=0; for b in build/bin/bench_*; do $$b || status=1; done; exit $$status

# The visits and the editor build only the programs they run.
build-only = $(MAKE) --no-print-directory configure && cmake --build build -j $(JOBS) --target

demo:
	@scripts/deps.sh demo
	@$(build-only) sample_bbs TREVNTI trshell
	@scripts/demo.sh

# The same visit with Trevanti as a door of a board that hands the caller over with door32.sys.
demo-dropfile:
	@scripts/deps.sh demo-dropfile
	@$(build-only) sample_bbs TREVNTI trshell
	@scripts/demo.sh dropfile

config:
	@scripts/deps.sh config
	@$(build-only) sample_bbs TRConfig
	@scripts/config-demo.sh

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-sanitize build-tsan
