#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Safe to run again and again. With --web also what the page's build needs
# (emscripten); with --test (make test) that, and what the browser check
# needs: Chromium, node, npm and the check's node packages (tests/web); with
# --windows what the Windows cross build and its tests need (MinGW-w64, its
# zlib, GoogleTest's sources, Wine); with --ci all of --test and --windows,
# and what the sanitizer and fuzzing checks need (clang and its sanitizer
# runtimes), lintian for the package, and RetroArch for the libretro core's
# check.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  zlib1g-dev zip
  nlohmann-json3-dev
  libsdl2-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  xvfb libx11-dev libxtst-dev
  file desktop-file-utils appstream man-db
  openbox  # a small window manager for the full-screen window check
  xdotool  # keys tapped faster than a tick in the window check
)

mode=${1:-}
case $mode in
  ""|--web|--test|--windows|--ci) ;;
  *) echo "deps.sh: unknown mode '$mode' (--web, --test, --windows or --ci)" >&2; exit 2 ;;
esac
windows=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64)
web=(emscripten)
browser=(chromium nodejs)
# The Python module, its tests and quelbar.dask.
python=(pybind11-dev python3-dev python3-numpy python3-distributed python3-pytest)
command -v npm >/dev/null 2>&1 || browser+=(npm)
case $mode in
  --web) packages+=("${web[@]}") ;;
  --test) packages+=("${web[@]}" "${browser[@]}" "${python[@]}") ;;
  --windows) packages+=("${windows[@]}") ;;
  --ci)
    packages+=("${web[@]}" "${browser[@]}" "${python[@]}" "${windows[@]}" clang-14 libclang-rt-14-dev lintian)
    # The libretro core in a real front end (tests/libretro): RetroArch needs
    # a D-Bus session to start.
    packages+=(retroarch dbus-daemon)
    ;;
esac

# The browser check drives Chromium with puppeteer-core, from the lock file,
# without the browser download it would otherwise make.
web_packages() {
  local dir
  dir="$(dirname "$0")/../tests/web"
  if { [ "$mode" = --test ] || [ "$mode" = --ci ]; } && [ ! -d "$dir/node_modules/puppeteer-core" ]; then
    (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
  fi
}

# One query for all of them: with nothing missing this script is run before
# every "make run", and must cost next to nothing.
declare -A present=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && present[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${present[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  web_packages
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
web_packages
