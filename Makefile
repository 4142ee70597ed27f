# make run [ROMS="a.zip b.zip"]   builds and runs the cabinet (the demo set without ROMS)
# make test                        builds and runs every test
# make package                     builds build/quelbar_<version>_amd64.deb
# make windows                     cross-builds the programs, the demo set and the
#                                  SDL-free tests for 64-bit Windows into build-win/
BUILD ?= build
WINBUILD ?= build-win
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
ROMS  ?= $(BUILD)/demo/quelbar-demo.zip

.PHONY: all deps configure build test run package clean windows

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

# The package installs under /usr, which is also written into its desktop
# entry and manual pages; the rest of the build does not depend on it.
package: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && cpack -G DEB

windows:
	@bash scripts/deps.sh --windows
	@cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	       -DQUELBAR_APP=OFF -DQUELBAR_BENCH=OFF >/dev/null
	@cmake --build $(WINBUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)
