# Two entry points: `make run ARGS="..."` and `make test`. Both install what is
# missing on a Debian 12 machine first: `make run` what building and running
# need, `make test` the test tools besides.
RUN_PACKAGES := g++ cmake ninja-build pkg-config \
	libpcre2-dev libicu-dev libtomlplusplus-dev libyaml-dev nlohmann-json3-dev \
	libssl-dev libfmt-dev
# dpkg-dev and file: `make deb` (dpkg-shlibdeps computes the Depends).
PACKAGE_PACKAGES := dpkg-dev file
TEST_PACKAGES := $(PACKAGE_PACKAGES) clang libclang-rt-14-dev \
	libgtest-dev libgmock-dev libbenchmark-dev shellcheck python3-jsonschema \
	python3-junitparser python3-debian python3-yaml libxml2-utils \
	bash bash-completion zsh fish groff-base git pre-commit clang-format neovim
# The SARIF Multitool's Node.js, for the tests too (node-deps below).
TEST_NODE_PACKAGES := nodejs npm
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
ARGS ?=
# `make install`: where, and under which staging root.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: deps run-deps package-deps test-deps node-deps build run test unit clang-unit fuzz-build fuzz-smoke fuzz bench \
	install deb static package-test format format-check tidy tidy-changed clean

# Installs the missing packages among $(1).
define install_missing
	@missing=$$(for p in $(1); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update -q && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

run-deps:
	$(call install_missing,$(RUN_PACKAGES))

package-deps:
	$(call install_missing,$(RUN_PACKAGES) $(PACKAGE_PACKAGES))

test-deps deps:
	$(call install_missing,$(RUN_PACKAGES) $(TEST_PACKAGES))

# The tests validate every SARIF log with Microsoft's SARIF Multitool, which
# comes from npm into the build tree. Node.js and npm are Debian's packages
# unless the machine has both commands already: some Node.js packages bundle
# npm and conflict with Debian's, which the package check would not see.
SARIF_MULTITOOL_VERSION := 5.7.0
SARIF_MULTITOOL_DIR := build/sarif-multitool
SARIF_MULTITOOL := $(SARIF_MULTITOOL_DIR)/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool

node-deps:
	@if ! command -v node >/dev/null || ! command -v npm >/dev/null; then \
		echo "Installing: $(TEST_NODE_PACKAGES)"; \
		$(SUDO) apt-get update -q && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $(TEST_NODE_PACKAGES); \
	fi

$(SARIF_MULTITOOL): | node-deps
	npm install --prefix $(SARIF_MULTITOOL_DIR) --no-audit --no-fund --no-save \
		@microsoft/sarif-multitool@$(SARIF_MULTITOOL_VERSION)
	chmod u+x $@

# The language server's end-to-end tests drive it with the protocol library
# of VS Code's own language client, also from npm into the build tree.
LSP_CLIENT_DIR := build/lsp-client
LSP_CLIENT := $(LSP_CLIENT_DIR)/node_modules/vscode-languageserver-protocol/package.json

$(LSP_CLIENT): | node-deps
	npm install --prefix $(LSP_CLIENT_DIR) --no-audit --no-fund --no-save \
		vscode-jsonrpc@8.2.0 vscode-languageserver-protocol@3.17.5

build/release/build.ninja: CMakeLists.txt
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release

build: run-deps build/release/build.ninja
	cmake --build build/release --target kilnar -j $(JOBS)

# Without ARGS, `make run` lints the example in examples/: its findings are
# what it shows, so it ends well whatever kilnar's verdict. With ARGS it ends
# with kilnar's own exit status. Either way a failing status is explained.
run: build
ifeq ($(strip $(ARGS)),)
	@echo "No ARGS given: linting examples/Dockerfile (make run ARGS=\"path/to/Dockerfile\" lints your own)."
	@./build/release/kilnar examples/Dockerfile; scripts/explain_exit_status.sh $$?
else
	@./build/release/kilnar $(ARGS); status=$$?; \
		if [ $$status -ne 0 ]; then scripts/explain_exit_status.sh $$status; fi; exit $$status
endif

build/test/build.ninja: CMakeLists.txt
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -Og" \
		-DKILNAR_SANITIZE=ON -DKILNAR_TESTS=ON

unit: test-deps build/test/build.ninja $(SARIF_MULTITOOL) $(LSP_CLIENT)
	cmake --build build/test -j $(JOBS)
	cd build/test && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# The fuzz targets: every fuzz/*_fuzzer.cpp, or only FUZZ_TARGET when given.
FUZZ_TARGET ?=
FUZZ_TARGETS := $(if $(FUZZ_TARGET),$(FUZZ_TARGET),$(sort $(basename $(notdir $(wildcard fuzz/*_fuzzer.cpp)))))
# The smoke run in `make test` shares FUZZ_SMOKE_SECONDS of one core among the targets;
# `make fuzz` gives each target FUZZ_SECONDS with FUZZ_WORKERS processes.
FUZZ_SMOKE_SECONDS ?= 120
FUZZ_SECONDS ?= 600
FUZZ_WORKERS ?= 1

# The fuzz tree is also the tests' Clang build (clang-unit below).
build/fuzz/build.ninja: CMakeLists.txt
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DKILNAR_FUZZ=ON -DKILNAR_TESTS=ON

fuzz-build: test-deps build/fuzz/build.ninja
	cmake --build build/fuzz --target $(FUZZ_TARGETS) -j $(JOBS)

# The tests built by Clang 14 and run, as the sources promise both compilers
# and Clang refuses forms GCC lets through. They build in the fuzz tree, whose
# library Clang already compiles with AddressSanitizer and UBSan, so only the
# test code is compiled anew. The suites that mostly drive other programs
# (the program over whole repositories, ShellCheck over the corpus, the
# shells' completion) are left to `make unit`: under this build they would
# take more than CI's time.
CLANG_UNIT_FILTER := -EndToEnd.*:ConcurrentRun.*:RealShellcheck.*:CompletionScript.*

clang-unit: test-deps build/fuzz/build.ninja $(SARIF_MULTITOOL) $(LSP_CLIENT)
	cmake --build build/fuzz --target kilnar_tests -j $(JOBS)
	cd build/fuzz && GTEST_FILTER='$(CLANG_UNIT_FILTER)' ASAN_OPTIONS=detect_leaks=1 \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -R '^unit_shard_'

# Up to JOBS targets run side by side, each on one core.
fuzz-smoke: fuzz-build
	@share=$$(( $(FUZZ_SMOKE_SECONDS) / $(words $(FUZZ_TARGETS)) )); \
	printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(JOBS) -I{} fuzz/run_fuzzer.sh smoke {} $$share

test: format-check unit clang-unit fuzz-smoke package-test

fuzz: fuzz-build
	@for target in $(FUZZ_TARGETS); do \
		fuzz/run_fuzzer.sh campaign $$target $(FUZZ_SECONDS) $(FUZZ_WORKERS) || exit 1; \
	done

# The release build's shipped forms. `make install` copies the program, its
# manual page and completion scripts under $(DESTDIR)$(PREFIX).
install: run-deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

# build/release/packages/kilnar_VERSION_ARCH.deb
deb: package-deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	cd build/release && cpack -G DEB

# build/release/kilnar-static: the release objects linked fully statically.
static: run-deps build/release/build.ninja
	cmake --build build/release --target kilnar-static -j $(JOBS)

# Installs, packages and the static program, tested as users get them.
package-test: test-deps build/release/build.ninja
	cmake --build build/release --target all kilnar-static -j $(JOBS)
	cd build/release && cpack -G DEB
	ctest --test-dir build/release -L shipping --output-on-failure -j $(JOBS)

build/bench/build.ninja: CMakeLists.txt
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKILNAR_BENCH=ON

bench: test-deps build/bench/build.ninja
	cmake --build build/bench -j $(JOBS)
	./build/bench/kilnar_bench

# The C++ files git tracks, in the style of .clang-format: `make format`
# formats them, `make format-check` names those it would change.
format: test-deps
	git ls-files -z '*.cpp' '*.hpp' | xargs -0 -r -n 50 -P $(JOBS) clang-format -i

format-check: test-deps
	JOBS=$(JOBS) scripts/check_format.sh

# clang-tidy with the checks of .clang-tidy over the sources but the tests, in a
# configuration of its own: Clang's flags and no precompiled headers (the
# test build's are GCC's). Slow: a few seconds per source.
build/tidy/build.ninja: CMakeLists.txt
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/tidy -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DKILNAR_BENCH=ON -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON

tidy: test-deps build/tidy/build.ninja
	$(call install_missing,clang-tidy)
	JOBS=$(JOBS) scripts/run_tidy.sh build/tidy

# The same over the sources changed since BASE (and those beside a changed
# header): what must pass before a change lands, as `make tidy` is too slow
# for `make test`.
BASE ?= main
tidy-changed: test-deps build/tidy/build.ninja
	$(call install_missing,clang-tidy)
	JOBS=$(JOBS) scripts/tidy_changed.sh $(BASE) build/tidy

clean:
	rm -rf build
