# make run [ROMS="a.zip b.zip"]   builds and runs the cabinet (the demo set without ROMS)
# make test                        builds and runs every test
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
ROMS  ?= $(BUILD)/demo/quelbar-demo.zip

.PHONY: all deps configure build test run clean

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

clean:
	rm -rf $(BUILD)
