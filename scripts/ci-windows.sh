#!/usr/bin/env bash
# The Windows part of CI, after the Linux tests (which leave build/):
#   (a) cross-builds the programs, the demo set and every SDL-free test for
#       64-bit Windows (`make windows`, into build-win/);
#   (b) checks that each program needs no DLL beyond Windows' own;
#   (c) runs every test program under Wine;
#   (d) plays the demo set and a scripted game with quelbar-run.exe under
#       Wine and with quelbar-run on Linux, and the same sound script
#       through both soundwav programs: the RAM dumps, WAV files and PNG
#       pictures must be the same bytes; the libretro core's DLL and the
#       Linux core, played through the tests' own front end, hand over the
#       same pictures and samples;
#   (e) runs quelbar.exe in a real window under Wine on a virtual X server
#       (Xvfb), looked at and typed into with the Linux build's window probe:
#       the game's picture, keys that change it, full screen, Escape ending with 0 and
#       the settings saved under %AppData%; sound through WASAPI when there
#       is a device (ALSA's null one); without a ROM set the ROM-problem
#       window and status 1; and the players' archive holds what it should.
# Wine gets a fresh prefix in a temporary folder, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
# A compiler warning fails the build here (the Makefile reads it).
export WERROR=${WERROR:-ON}

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
win=${WINBUILD:-build-win}
linux=${BUILD:-build}

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }
seconds() { echo $(( $(date +%s) - $1 )); }
total0=$(date +%s)

work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
export WINEPREFIX="$work/wine" WINEDEBUG=-all

step "cross build"
t0=$(date +%s)
make --no-print-directory windows WINBUILD="$win" JOBS="$jobs"
echo "cross build: $(seconds "$t0") s"

step "DLLs the programs import"
allowed='^(KERNEL32|msvcrt|ucrtbase|api-ms-win-.*|ADVAPI32|SHELL32|USER32|GDI32|WS2_32|OLE32|WINMM|XINPUT1_4|bcrypt|dwmapi)\.dll$'
bad=0
while IFS= read -r exe; do
  while IFS= read -r dll; do
    if ! grep -Eiq "$allowed" <<<"$dll"; then
      echo "$exe imports $dll, which is not part of Windows"
      bad=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {print $3}')
done < <(find "$win" -maxdepth 1 \( -name '*.exe' -o -name '*.dll' \); find "$win/tests" -name '*_test.exe')
[ "$bad" -eq 0 ] || exit 1
echo "only system DLLs"

step "Wine start"
t0=$(date +%s)
wineboot -i >/dev/null 2>&1 || true
echo "new prefix: $(seconds "$t0") s"

step "tests under Wine"
t0=$(date +%s)
failed=()
# The logs stay in the build folder, for a look after a failure.
logs="$win/wine-logs"
rm -rf "$logs"
mkdir -p "$logs"
logs=$(realpath "$logs")  # the tests run in their own folders
while IFS= read -r t; do
  log="$logs/$(basename "$t" .exe).log"
  rc=0
  (cd "$(dirname "$t")" && timeout 900 wine "./$(basename "$t")" --gtest_brief=1 >"$log" 2>&1) || rc=$?
  summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$log" | head -3 | tr '\n' ' ')
  echo "$(basename "$t"): exit $rc  $summary"
  if [ "$rc" -ne 0 ]; then
    failed+=("$t")
    tail -40 "$log"
  fi
done < <(find "$win/tests" -name '*_test.exe' | sort)
echo "tests under Wine: $(seconds "$t0") s"
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed under Wine: ${failed[*]} (logs in $logs)"
  exit 1
fi

step "the same bytes on Linux and Windows"
t0=$(date +%s)
[ -x "$linux/quelbar-run" ] || cmake --build "$linux" -j "$jobs" --target quelbar-run soundwav demo
demo="$linux/demo/quelbar-demo.zip"
# Coins, start, moves both ways, shots and a shield, then a second game.
cat >"$work/game.txt" <<'EOF'
30 key 5 down
32 key 5 up
40 key 5 down
42 key 5 up
60 key 1 down
64 key 1 up
120 key Left down
170 key Left up
180 key Z down
182 key Z up
230 key Right down
330 key Right up
340 key Z down
342 key Z up
400 key X down
440 key X up
500 key Z down
502 key Z up
600 key Left down
640 key Left up
650 key Z down
652 key Z up
900 key X down
960 key X up
1000 key Right down
1010 key Z down
1012 key Z up
1100 key Right up
1500 key Z down
1502 key Z up
2200 key 1 down
2204 key 1 up
2300 key Left down
2400 key Left up
2410 key Z down
2412 key Z up
EOF
cat >"$work/sound.txt" <<'EOF'
0 A 0
0 B 255
0.1 A 21
0.3 B 66
0.5 A 255
0.7 B 3
1.0 A 0
end 1.5
EOF
# The Windows program is given Windows paths; Wine maps Z: to the root.
winpath() { echo "Z:$(realpath "$1" | tr / '\\')"; }
for side in linux windows; do
  out="$work/$side"
  mkdir -p "$out/frames" "$out/config"
  if [ "$side" = linux ]; then
    "$linux/quelbar-run" --frames 3000 --input "$work/game.txt" --png "$out/end.png" --png-every 250 "$out/frames" \
      --wav "$out/game.wav" --dump-ram "$out/ram.bin" --config-dir "$out/config" "$demo" >/dev/null
    "$linux/soundwav" "$work/sound.txt" "$out/sound.wav" >/dev/null
  else
    wine "$win/quelbar-run.exe" --frames 3000 --input "$(winpath "$work/game.txt")" \
      --png "$(winpath "$out")\\end.png" --png-every 250 "$(winpath "$out/frames")" \
      --wav "$(winpath "$out")\\game.wav" --dump-ram "$(winpath "$out")\\ram.bin" \
      --config-dir "$(winpath "$out/config")" "$(winpath "$demo")" >/dev/null
    wine "$win/soundwav.exe" "$(winpath "$work/sound.txt")" "$(winpath "$out")\\sound.wav" >/dev/null
  fi
done
files=$(cd "$work/linux" && find . -type f \( -name '*.png' -o -name '*.wav' -o -name '*.bin' -o -name '*.json' \) | sort)
n=0
for f in $files; do
  if ! cmp -s "$work/linux/$f" "$work/windows/$f"; then
    echo "differs between Linux and Windows: $f"
    cmp "$work/linux/$f" "$work/windows/$f" | head -3 || true
    exit 1
  fi
  n=$((n + 1))
done
[ "$n" -ge 16 ] || { echo "only $n output files: the runs did not write what they should"; exit 1; }
echo "$n files identical ($(echo "$files" | tr '\n' ' '))"
echo "identity: $(seconds "$t0") s"

step "the libretro core: Linux and Windows alike"
# The tests' own front end plays the same game on both builds of the core:
# every picture and every sample the same bytes.
t0=$(date +%s)
"$linux/core_play" "$linux/quelbar_libretro.so" "$demo" "$work/core-linux.bin"
wine "$win/core_play.exe" "$(winpath "$win/quelbar_libretro.dll")" "$(winpath "$demo")" \
  "$(winpath "$work")\\core-windows.bin"
cmp "$work/core-linux.bin" "$work/core-windows.bin" || { echo "the two builds of the core differ"; exit 1; }
echo "the core: $(stat -c %s "$work/core-linux.bin") bytes of pictures' hashes and samples identical ($(seconds "$t0") s)"

step "quelbar.exe in a window under Wine"
t0=$(date +%s)
probe="$linux/tests/app/app_xprobe"
[ -x "$probe" ] || cmake --build "$linux" -j "$jobs" --target app_xprobe
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }
# shellcheck source=../tests/support/xvfb.sh
. tests/support/xvfb.sh
trap 'xvfb_stop; wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
xvfb_start "$work" || { echo "Xvfb did not start"; exit 1; }
# Wine's desktop process started with the prefix, without a display: the
# windows need one started anew, on this server.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p; s/^$1=\([^ ]*\).*/\1/p" <<<"$2" | head -n1; }
exe="$work/exe"
mkdir -p "$exe"
cp "$win/quelbar.exe" "$exe/"
appdata=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' | grep -v /Public/ | head -n1)
[ -n "$appdata" ] || { echo "no AppData folder in the Wine prefix"; exit 1; }
rm -rf "$appdata/quelbar"
# Runs quelbar.exe from $exe with the arguments given; sets app_pid.
start_exe() {
  (cd "$exe" && exec wine ./quelbar.exe "$@" >"$work/exe.out" 2>"$work/exe.err") &
  app_pid=$!
}
# Waits up to 20 s for it to end and checks its exit status.
finish_exe() {
  for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && { echo "quelbar.exe did not end"; cat "$work/exe.err"; exit 1; }
  rc=0
  wait "$app_pid" || rc=$?
  [ "$rc" = "$1" ] || { echo "quelbar.exe: exit status $rc, want $1"; cat "$work/exe.err"; exit 1; }
}
win_fail() { echo "quelbar.exe: $*"; cat "$work/exe.err"; exit 1; }

out=$(wine "$exe/quelbar.exe" --version | tr -d '\r')
[ "$out" = "quelbar $(sed -n 's/^project(quelbar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
  { echo "quelbar.exe --version printed: $out"; exit 1; }

# The demo set: the game shows in the window; a coin and a start, sent as
# keys, begin a game (the picture changes, and the all-time statistics
# saved on the way out count it).
cp "$linux/demo/quelbar-demo.zip" "$exe/"
start_exe quelbar-demo.zip
shot=$("$probe" shot Quelbar 60000 3) || win_fail "no window with the demo game"
echo "demo: $shot"
[ "$(field size "$shot")" = 1278x720 ] || win_fail "window size $(field size "$shot"), want 1278x720"
[ "$(field ink "$shot")" -gt 1000 ] || win_fail "the demo's picture is blank"
"$probe" key Quelbar 5 || win_fail "cannot send 5"
sleep 0.5
"$probe" key Quelbar 1 || win_fail "cannot send 1"
sleep 1
playing=$("$probe" shot Quelbar 10000 3) || win_fail "no window after the start"
echo "demo, playing: $playing"
[ "$(field hash "$playing")" != "$(field hash "$shot")" ] || win_fail "coin and start did not change the picture"
"$probe" key Quelbar Escape || win_fail "cannot send Escape"
finish_exe 0
grep -Eq '"Games": *1[,}]' "$appdata/quelbar/stats.json" 2>/dev/null ||
  win_fail "stats.json does not count the game: $(cat "$appdata/quelbar/stats.json" 2>&1)"

# A steady picture: the classic view by 2, centred; full screen and back;
# L (sent to the window
# by its place on the keyboard) turns to the landscape view, scaled by 3;
# Escape ends the run with 0 and the settings are saved.
"$probe" roms "$exe/set.zip"
start_exe -classic set.zip
shot=$("$probe" shot Quelbar 60000 2) || win_fail "no window"
echo "classic: $shot"
[ "$(field size "$shot")" = 1278x720 ] || win_fail "window size $(field size "$shot"), want 1278x720"
[ "$(field box "$shot")" = 431,104,416,512 ] || win_fail "picture at $(field box "$shot"), want 431,104,416,512"
[ "$(field blocks "$shot")" = yes ] || win_fail "the picture is not scaled by whole pixels"
# The start's toasts ("NO SOUND DEVICE" here for two seconds, then "F1
# HELP" for four) one after the other: the picture to come back to after
# full screen is the one without them.
sleep 6.5
shot=$("$probe" shot Quelbar 20000 2) || win_fail "no window"
# F11: a borderless window over the whole screen, the picture by 4; F11
# again: the window and the picture as they were.
"$probe" key Quelbar F11 || win_fail "cannot send F11"
full=$("$probe" shot Quelbar 20000 4) || win_fail "no window after F11"
echo "full screen: $full"
[ "$(field size "$full")" = 1920x1080 ] || win_fail "window size $(field size "$full") in full screen, want 1920x1080"
[ "$(field box "$full")" = 544,28,832,1024 ] || win_fail "picture at $(field box "$full") in full screen"
"$probe" key Quelbar F11 || win_fail "cannot send F11"
back=$("$probe" shot Quelbar 20000 2) || win_fail "no window after the second F11"
[ "$(field size "$back")" = 1278x720 ] || win_fail "window size $(field size "$back") back from full screen"
[ "$(field hash "$back")" = "$(field hash "$shot")" ] || win_fail "the picture differs after F11 twice"
"$probe" key Quelbar l || win_fail "cannot send L"
shot=$("$probe" shot Quelbar 20000 3) || win_fail "no window after L"
echo "landscape: $shot"
[ "$(field box "$shot")" != 431,104,416,512 ] || win_fail "L did not change the view"
[ "$(field blocks "$shot")" = yes ] || win_fail "the landscape view is not scaled by 3"
"$probe" key Quelbar Escape || win_fail "cannot send Escape"
finish_exe 0
[ -s "$appdata/quelbar/settings.json" ] || win_fail "no settings.json in $appdata/quelbar"
grep -q '"View"' "$appdata/quelbar/settings.json" || win_fail "settings.json holds no view: $(cat "$appdata/quelbar/settings.json")"

# A sound device (ALSA's null device, through Wine's WASAPI): the program
# plays through it instead of the silent output, and Escape stops the
# device thread and ends the run with 0.
printf 'pcm.!default { type null }\n' >"$work/asound.conf"
export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$work/asound.conf
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
start_exe -classic set.zip
shot=$("$probe" shot Quelbar 60000 2) || win_fail "no window with a sound device"
echo "with sound: $shot"
sleep 2
"$probe" key Quelbar Escape || win_fail "cannot send Escape"
finish_exe 0
unset ALSA_CONFIG_PATH
if grep -q "no sound device" "$work/exe.err"; then win_fail "the null sound device was not used"; fi

# No ROM set anywhere: the ROM-problem window, white text on black by 3;
# Escape ends it with status 1.
rm -f "$exe"/*.zip
start_exe
shot=$("$probe" shot "Quelbar - ROM problem" 60000 3) || win_fail "no ROM-problem window"
echo "no ROM set: $shot"
[ "$(field size "$shot")" = 960x720 ] || win_fail "window size $(field size "$shot"), want 960x720"
[ "$(field box "$shot" | cut -d, -f1-2)" = 18,18 ] || win_fail "text at $(field box "$shot"), want it at 18,18"
[ "$(field white "$shot")" = yes ] || win_fail "the text is not white on black"
"$probe" key "Quelbar - ROM problem" Escape || win_fail "cannot send Escape"
finish_exe 1
grep -q "quelbar.exe" "$work/exe.err" || win_fail "the log does not tell where to put the ROM set"

# The players' archive.
listing=$(cmake -E tar tf "$win/quelbar-win64.zip" | sort | tr '\n' ' ')
want="LICENSE.txt README.txt quelbar-demo.zip quelbar.exe quelbar_libretro.dll quelbar_libretro.info "
[ "$listing" = "$want" ] || { echo "quelbar-win64.zip holds: $listing"; exit 1; }
echo "quelbar-win64.zip: $listing"
echo "window under Wine: $(seconds "$t0") s"

echo "ci-windows: $(seconds "$total0") s"
