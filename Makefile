# make run [ROMS="a.zip b.zip"]   builds and runs the cabinet (the demo set without ROMS)
# make test                        builds and runs every test
# make windows                     cross-builds the programs, the demo set and the
#                                  SDL-free tests for 64-bit Windows into build-win/
BUILD ?= build
WINBUILD ?= build-win
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
ROMS  ?= $(BUILD)/demo/quelbar-demo.zip

.PHONY: all deps configure build test run clean windows

all: build

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@./$(BUILD)/quelbar $(ROMS)

windows:
	@bash scripts/deps.sh --windows
	@cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	       -DQUELBAR_APP=OFF -DQUELBAR_BENCH=OFF >/dev/null
	@cmake --build $(WINBUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)
