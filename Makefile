# Every target installs what it is missing first, so a fresh Debian 12
# machine needs nothing but make.
BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR     ?= $(if $(filter true,$(CI)),ON,OFF)
CTEST_ARGS ?=
BENCH_ARGS ?=

.PHONY: all deps configure build test demo run screenshot bench fuzz format-check install package package-check clean

all: build

deps:
	scripts/install-deps build

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DARDENZA_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD_DIR)

test: build
	scripts/install-deps desktop databases browser rig
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD_DIR) --output-on-failure $(CTEST_ARGS)
	scripts/install-deps fuzz
	scripts/fuzz --smoke

# The window and the emulator with their libraries only: no test, no bench.
demo: configure
	cmake --build $(BUILD_DIR) --target ardenza-config ardenza-sim
	scripts/demo $(BUILD_DIR)

run: configure
	cmake --build $(BUILD_DIR) --target ardenza-config
	$(BUILD_DIR)/src/app/ardenza-config

screenshot: build
	scripts/install-deps screen browser
	scripts/screenshot $(BUILD_DIR) docs/screenshot.png

# Writes its figures into docs/benchmarks.md. BENCH_ARGS="--only records
# --records 100000" for one part, with quicker query figures than over a
# million records.
bench: build
	scripts/install-deps databases rig
	scripts/bench $(BUILD_DIR) $(BENCH_ARGS)

fuzz:
	scripts/install-deps build fuzz
	scripts/fuzz

format-check:
	scripts/install-deps format
	scripts/format-check

install: build
	cmake --install $(BUILD_DIR)

# The .deb lands in the build directory: $(BUILD_DIR)/ardenza-config_<version>_amd64.deb
package: build
	scripts/install-deps package
	cmake --build $(BUILD_DIR) --target package

# Installs the package on this machine, checks it and removes it again.
package-check: build
	scripts/install-deps package package-check
	scripts/package-check $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
