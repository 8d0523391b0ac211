# Front door for building, testing and running; see README.md.
JOBS      ?= $(shell nproc)
CMAKE_GEN := -G Ninja
DATA_HOME ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/qaro10

.PHONY: all deps build test test-sanitize bench fuzz run format clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS)

test: build
	@ctest --test-dir build --output-on-failure -j $(JOBS)

test-sanitize: deps
	@cmake -S . -B build-sanitize $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQARO_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQARO_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@tools/run-bench.sh build-bench

# Runs every libFuzzer target for FUZZ_SECONDS from its seed corpus.
FUZZ_SECONDS ?= 30
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQARO_FUZZ=ON -DQARO_SANITIZE=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@tools/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

run: build
	@tools/run-emulator.sh build/qaro10 "$(DATA_HOME)"

format:
	@git ls-files '*.cc' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-sanitize build-bench build-fuzz
