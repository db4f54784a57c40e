# Two entry points: `make run ARGS="..."` and `make test`. Both install what is
# missing on a Debian 12 machine first.
PACKAGES := g++ cmake ninja-build pkg-config clang libclang-rt-14-dev \
	libpcre2-dev libicu-dev libtomlplusplus-dev libyaml-dev nlohmann-json3-dev \
	libssl-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev shellcheck
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
CORPUS ?= ../shared/corpus
FUZZ_SECONDS ?= 60
ARGS ?=

.PHONY: deps build run test unit fuzz-smoke fuzz bench clean

deps:
	@missing=$$(for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update -q && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

build/release/build.ninja: CMakeLists.txt
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps build/release/build.ninja
	cmake --build build/release --target kilnar -j $(JOBS)

run: build
	@./build/release/kilnar $(ARGS)

build/test/build.ninja: CMakeLists.txt
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
		-DKILNAR_SANITIZE=ON -DKILNAR_TESTS=ON

unit: deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)
	cd build/test && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

build/fuzz/build.ninja: CMakeLists.txt
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKILNAR_FUZZ=ON

# Seeds come from the shared corpus when it is there, else from the test fixtures.
fuzz-smoke: deps build/fuzz/build.ninja
	cmake --build build/fuzz --target parse_fuzzer -j $(JOBS)
	rm -rf build/fuzz/seeds build/fuzz/work && mkdir -p build/fuzz/seeds build/fuzz/work
	@if [ -d "$(CORPUS)" ]; then find "$(CORPUS)" -type f -exec cp --backup=numbered -t build/fuzz/seeds {} +; fi
	@find tests -type f -path '*fixtures*' -exec cp --backup=numbered -t build/fuzz/seeds {} + 2>/dev/null || true
	./build/fuzz/parse_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -print_final_stats=1 \
		build/fuzz/work build/fuzz/seeds

test: unit fuzz-smoke

fuzz: deps build/fuzz/build.ninja
	cmake --build build/fuzz --target parse_fuzzer -j $(JOBS)
	mkdir -p build/fuzz/work
	./build/fuzz/parse_fuzzer -max_len=65536 build/fuzz/work $(CORPUS)

build/bench/build.ninja: CMakeLists.txt
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKILNAR_BENCH=ON

bench: deps build/bench/build.ninja
	cmake --build build/bench -j $(JOBS)
	./build/bench/kilnar_bench

clean:
	rm -rf build
