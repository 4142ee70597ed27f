#!/usr/bin/env bash
# The Debian package checked as a player meets it: build it (make package),
# check it with lintian, install it with apt-get, run the installed programs
# on the installed demo set, validate the installed desktop entry and
# metainfo, then remove it with --purge and check that none of its files is
# left. Works whether or not an earlier quelbar package is installed; needs
# root (or sudo) for apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
# A compiler warning fails the build here (the Makefile reads it).
export WERROR=${WERROR:-ON}

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }
fail() { echo "ci-package: $*" >&2; exit 1; }
t0=$(date +%s)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

step "make package"
make package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb=build/quelbar_${version}_amd64.deb
[ -f "$deb" ] || fail "make package did not make $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

if command -v lintian >/dev/null; then
  step "lintian"
  # Errors fail the check; warnings are shown.
  lintian --fail-on error "$deb"
fi

step "install with apt-get"
# A failed check leaves no package behind either.
home=""
cleanup() {
  local rc=$?
  [ -n "$home" ] && rm -rf "$home"
  if [ $rc -ne 0 ] && dpkg-query -W -f='${Status}' quelbar 2>/dev/null | grep -q "ok installed"; then
    $sudo apt-get remove --purge -y -qq quelbar >/dev/null || true
  fi
}
trap cleanup EXIT
# --reinstall: an earlier build of the same version is replaced as well.
$sudo apt-get install -y -qq --reinstall --allow-downgrades "./$deb"
[ "$(dpkg-query -W -f='${Version}' quelbar)" = "$version" ] || fail "installed version is not $version"
files=$(dpkg -L quelbar)

step "installed programs"
games=/usr/games
demo=/usr/share/games/quelbar/quelbar-demo.zip
for p in quelbar quelbar-run asm85 soundwav; do
  [ -x "$games/$p" ] || fail "$games/$p is missing"
done
[ -f "$demo" ] || fail "$demo is missing"
# Without a video driver for SDL: should --version be missing, the program
# stops at once instead of opening a window.
# The programs run in a temporary home, which keeps what they save.
home=$(mktemp -d)
cd "$home"
nowindow=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME= SDL_VIDEODRIVER=none timeout 20)
if out=$("${nowindow[@]}" "$games/quelbar" --version 2>/dev/null) && [ "$out" = "quelbar $version" ]; then
  echo "quelbar --version: $out"
elif ! "${nowindow[@]}" "$games/quelbar" --help >/dev/null 2>&1; then
  echo "quelbar --version: not there yet (neither is --help), skipped"
else
  fail "quelbar --version printed '${out:-}', not 'quelbar $version'"
fi
out=$(HOME=$home XDG_CONFIG_HOME= "$games/quelbar-run" --frames 600 "$demo")
echo "quelbar-run: $out"
[[ $out == "ticks 600,"* ]] || fail "quelbar-run did not run 600 ticks of the demo"
# A scripted run leaves the player's files alone; it keeps its own only in a
# folder named for them.
[ -e "$home/.config/quelbar" ] && fail "quelbar-run wrote into the player's configuration folder"
HOME=$home XDG_CONFIG_HOME= "$games/quelbar-run" --frames 60 --config-dir "$home/run" "$demo" >/dev/null
[ -f "$home/run/settings.json" ] || fail "quelbar-run saved no settings in the folder named for them"

# The Python module, for Debian's Python, on the installed demo set.
if [ -d /usr/lib/python3/dist-packages/quelbar ]; then
  out=$(cd "$home" && /usr/bin/python3 -c 'import quelbar; e = quelbar.Env(obs="ram"); e.reset(seed=0); print(e.step(1)[4]["frame"] > 0)')
  echo "python3 -c 'import quelbar', one step of the demo: $out"
  [ "$out" = True ] || fail "the installed Python module does not play the demo set"
fi

cd - >/dev/null
rm -rf "$home"

step "the libretro core, as RetroArch finds it"
# Where Debian's RetroArch looks for cores and their information files, so
# that it offers the core with no configuration: it is loaded by its name
# alone, with the installed demo set.
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
core=/usr/lib/$arch/libretro/quelbar_libretro.so
info=/usr/share/libretro/info/quelbar_libretro.info
[ -f "$core" ] || fail "$core is missing"
[ -f "$info" ] || fail "$info is missing"
grep -q '^license = "MIT"$' "$info" || fail "$info does not give the licence"
if command -v retroarch >/dev/null; then
  shot=$(mktemp -d)
  bash tests/libretro/retroarch_shot.sh quelbar "$demo" 120 "$shot/shot.png" || fail "RetroArch did not run the installed core"
  echo "RetroArch ran the installed core by its name: $(stat -c %s "$shot/shot.png") bytes of screenshot"
  rm -rf "$shot"
else
  echo "RetroArch is not installed: the core is in place, not run"
fi

step "desktop entry, metainfo, icons, manual pages"
desktop=$(grep -E '^/usr/share/applications/.*\.desktop$' <<<"$files")
metainfo=$(grep -E '^/usr/share/metainfo/.*\.metainfo\.xml$' <<<"$files")
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
# Every command the entry starts must be there: the program and, for the
# demo action, the demo set.
while read -r cmd arg; do
  [ -x "$cmd" ] || fail "$desktop starts $cmd, which is not installed"
  [ -z "$arg" ] || [ -f "$arg" ] || fail "$desktop names $arg, which is not installed"
done < <(sed -n 's/^Exec=//p' "$desktop")
grep -q '^Categories=.*Game;.*ArcadeGame;' "$desktop" || fail "$desktop is not in Game and ArcadeGame"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 32x32 64x64 128x128 256x256; do
  [ -f "/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon"
done
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"
for page in quelbar quelbar-run asm85 soundwav; do
  [ "$(man -w 6 "$page")" = "/usr/share/man/man6/$page.6.gz" ] || fail "man cannot find $page(6)"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings 6 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page(6): $warnings"
done

step "remove with --purge"
$sudo apt-get remove --purge -y -qq quelbar
dpkg-query -W -f='${Status}' quelbar 2>/dev/null | grep -q installed && fail "quelbar is still installed"
left=0
while read -r path; do
  [ -e "$path" ] || continue
  # A folder may stay when another package owns it or keeps files in it.
  if [ -d "$path" ] && { dpkg -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ]; }; then continue; fi
  echo "left behind: $path"; left=1
done <<<"$files"
[ $left -eq 0 ] || fail "files of the package remain after removal"
echo "ci-package: all checks passed in $(( $(date +%s) - t0 )) s"
