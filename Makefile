# Build, test and try Trevanti. Every target first makes sure the Debian packages are there.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: bench all build install package test test-normal test-sanitize test-tsan fuzz fuzz-smoke demo demo-dropfile config deps \
	clean format check-format tidy

all: build

deps:
	@scripts/deps.sh

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j $(JOBS)

build-sanitize: deps
	@cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTREVANTI_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-sanitize -j $(JOBS)

test-normal: build
	@cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	@cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The tests of the caller's connection under ThreadSanitizer: the port's I/O thread against
# the main flow, and every way out of the program joining it.
TSAN_TESTS = ^(Serial|Port|Telnet|Connection|WayOut)
build-tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTREVANTI_TSAN=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target kit_tests serial_e2e_tests serial_probe

test-tsan: build-tsan
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
		ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# The format, the normal build's tests and clang-tidy, the sanitizer builds of the tests, then
# each fuzz target briefly. Everything builds with warnings as errors.
test: check-format test-normal tidy test-sanitize test-tsan fuzz-smoke

# Every tracked source as .clang-format has it, and each layer including only those beneath it.
check-format: deps
	@clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')
	@scripts/check_layers.py

# clang-tidy with the committed .clang-tidy over the normal build's files; files unchanged since
# they last passed are skipped.
tidy: build
	@scripts/tidy.py build $(JOBS)

build-fuzz: deps
	@CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTREVANTI_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

# Runs each fuzz target briefly over its seed corpus (skipped when clang is missing).
fuzz-smoke:
	@if command -v clang++ >/dev/null; then $(MAKE) --no-print-directory build-fuzz && scripts/fuzz.sh 10; \
	else echo "clang++ not found: fuzz targets skipped"; fi

# Longer fuzzing: FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 120
fuzz: build-fuzz
	@scripts/fuzz.sh $(FUZZ_SECONDS)

# Into the product directory (default /opt/trevanti; PREFIX=... or DESTDIR=... to stage).
PREFIX ?=
install: build
	@cmake --install build $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package of the same tree, into build/.
package: build
	@cd build && cpack -G DEB

bench: build
	@status=0; for b in build/bin/bench_*; do $$b || status=1; done; exit $$status

demo: build
	@scripts/demo.sh

# The same visit with Trevanti as a door of a board that hands the caller over with door32.sys.
demo-dropfile: build
	@scripts/demo.sh dropfile

config: build
	@scripts/config-demo.sh

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-sanitize build-tsan build-fuzz
