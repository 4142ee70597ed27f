# make run [ROMS="a.zip b.zip"]   builds the cabinet and the demo set, nothing else, and
#                                  runs it (the demo set without ROMS); ROMS naming one
#                                  existing file is that archive, spaces and all
# make test [WERROR=ON]            installs what the checks need (the browser
#                                  check's included), builds everything and the
#                                  page (make web), runs every test; WERROR=ON
#                                  (CI) fails the builds on a compiler warning
# make package                     builds build/quelbar_<version>_amd64.deb
# make windows                     cross-builds the programs (quelbar.exe on the
#                                  Win32 API), the demo set and the tests for 64-bit
#                                  Windows into build-win/, and packs
#                                  build-win/quelbar-win64.zip for players
# make web                         builds the page with emscripten into build-web/
#                                  (index.html, quelbar.js and .wasm, the audio
#                                  worklet, the demo set and its icon from the
#                                  native build)
# make serve-web [PORT=8000]       serves build-web/ on 127.0.0.1, cross-origin
#                                  isolated (web/serve.py)
BUILD ?= build
WINBUILD ?= build-win
WEBBUILD ?= build-web
PORT ?= 8000
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
ROMS  ?= $(BUILD)/demo/quelbar-demo.zip
# ON: a compiler warning fails the build (CI sets it). Unset, each build
# folder keeps what it was configured with, off at first: a newer compiler's
# new warning must not stop a player's build.
WERROR ?=
werror = $(if $(WERROR),-DQUELBAR_WERROR=$(WERROR))

# The builds below are make's too: no "Entering directory" lines from them.
MAKEFLAGS += --no-print-directory

# The recipe of run reads ROMS from its environment, where no quoting can
# split or expand it.
export ROMS

.PHONY: all deps configure build test run package clean windows web serve-web

all: build

deps:
	@bash scripts/deps.sh

# Configured once: after that the build itself runs CMake again when a
# CMakeLists.txt changes, so that a build with nothing to do starts at once.
$(BUILD)/CMakeCache.txt: | deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(werror) >/dev/null

# WERROR given: the build folder takes it (a change rebuilds everything once).
configure: deps $(BUILD)/CMakeCache.txt
	$(if $(WERROR),@cmake -S . -B $(BUILD) $(werror) >/dev/null)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Every check runs: the page is built for the browser check, and Chromium,
# node and the check's node packages are installed for it. A skip is left
# only for what this machine cannot do, and says why.
# What the checks need is installed first, in one go, so that the builds'
# own calls of deps.sh find nothing missing.
test:
	@bash scripts/deps.sh --test
	@$(MAKE) build web
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Only what running needs: the program and the demo set. ROMS holds one
# archive when it names an existing file, else archives split at spaces.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quelbar demo
	@set -f; if [ -e "$$ROMS" ]; then exec "$(BUILD)/quelbar" "$$ROMS"; else exec "$(BUILD)/quelbar" $$ROMS; fi

# The package installs under /usr, which is also written into its desktop
# entry and manual pages; the rest of the build does not depend on it.
package: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr $(werror) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && cpack -G DEB

windows:
	@bash scripts/deps.sh --windows
	@cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	       -DQUELBAR_APP=ON -DQUELBAR_BENCH=OFF $(werror) >/dev/null
	@cmake --build $(WINBUILD) -j $(JOBS)
	@# The players' archive: the program, the libretro core and its information
	@# file, the demo set, the licence and what to do with them.
	@rm -rf $(WINBUILD)/package && mkdir -p $(WINBUILD)/package
	@cp $(WINBUILD)/quelbar.exe $(WINBUILD)/quelbar_libretro.dll $(WINBUILD)/quelbar_libretro.info \
	    $(WINBUILD)/demo/quelbar-demo.zip $(WINBUILD)/package/
	@sed 's/$$/\r/' app/win32/README.txt > $(WINBUILD)/package/README.txt
	@sed 's/$$/\r/' LICENSE > $(WINBUILD)/package/LICENSE.txt
	@cd $(WINBUILD)/package && cmake -E tar cf ../quelbar-win64.zip --format=zip quelbar.exe quelbar_libretro.dll \
	    quelbar_libretro.info quelbar-demo.zip README.txt LICENSE.txt

# The demo set comes from the native build: its assembler and tile tools run
# on this machine. em++ loads its JavaScript helpers from Debian's node
# modules.
web: configure
	@bash scripts/deps.sh --web
	@cmake --build $(BUILD) -j $(JOBS) --target demo icons
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEBBUILD) -DCMAKE_BUILD_TYPE=Release \
	       -DQUELBAR_TESTS=OFF -DQUELBAR_BENCH=OFF $(werror) >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEBBUILD) -j $(JOBS)
	@cp $(BUILD)/demo/quelbar-demo.zip $(WEBBUILD)/
	@cp $(BUILD)/icons/quelbar.ico $(WEBBUILD)/favicon.ico

serve-web:
	@test -f $(WEBBUILD)/quelbar.wasm || { echo "no page in $(WEBBUILD): make web first"; exit 1; }
	@python3 web/serve.py --dir $(WEBBUILD) --port $(PORT)

clean:
	rm -rf $(BUILD)
