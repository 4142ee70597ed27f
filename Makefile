# make run [ROMS="a.zip b.zip"]   builds and runs the cabinet (the demo set without ROMS)
# make test                        builds and runs every test
# make package                     builds build/quelbar_<version>_amd64.deb
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
ROMS  ?= $(BUILD)/demo/quelbar-demo.zip

.PHONY: all deps configure build test run package clean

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

clean:
	rm -rf $(BUILD)
