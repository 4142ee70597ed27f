#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Safe to run again and again. With --ci also what the sanitizer and fuzzing
# checks need (clang and its sanitizer runtimes), lintian for the package and
# the Windows part, and RetroArch for the libretro core's check; with
# --windows what the Windows cross build and its tests need (MinGW-w64, its
# zlib, GoogleTest's sources, Wine); with --web what the page's build needs
# (emscripten), and --ci adds that, Chromium and the browser check's node
# packages (tests/web).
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

windows=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64)
if [ "${1:-}" = "--ci" ]; then
  packages+=(clang-14 libclang-rt-14-dev lintian "${windows[@]}")
  # The libretro core in a real front end (tests/libretro): RetroArch needs a
  # D-Bus session to start.
  packages+=(retroarch dbus-daemon)
fi
if [ "${1:-}" = "--windows" ]; then
  packages+=("${windows[@]}")
fi
web=(emscripten)
if [ "${1:-}" = "--web" ]; then
  packages+=("${web[@]}")
fi
if [ "${1:-}" = "--ci" ]; then
  packages+=("${web[@]}" chromium nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

# The browser check drives Chromium with puppeteer-core, from the lock file,
# without the browser download it would otherwise make.
web_packages() {
  if [ "${1:-}" = "--ci" ] && [ ! -d tests/web/node_modules/puppeteer-core ]; then
    (cd "$(dirname "$0")/../tests/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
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
  web_packages "${1:-}"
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
web_packages "${1:-}"
