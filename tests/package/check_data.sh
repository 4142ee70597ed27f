#!/usr/bin/env bash
# Checks of the files the package installs, on the copies in the build
# folder, so that a broken entry or page shows in the normal test run:
#   check_data.sh desktop FILE          desktop-file-validate finds nothing
#   check_data.sh metainfo FILE         appstreamcli validate passes
#   check_data.sh man PAGE              man renders the page without a warning
#   check_data.sh options PROGRAM PAGE [if-usage]
#                                       every --option the program's usage
#                                       text names is described in the page
#                                       (if-usage: skipped while the program
#                                       prints no usage text)
set -euo pipefail

case ${1:-} in
desktop)
  out=$(desktop-file-validate "$2" 2>&1) || { echo "$out"; exit 1; }
  # Hints do not fail the tool, but each is something to fix.
  if [ -n "$out" ]; then echo "$out"; exit 1; fi
  ;;
metainfo)
  # Pedantic notes too: they do not fail the tool, but each is worth fixing.
  out=$(appstreamcli validate --no-net --pedantic "$2" 2>&1) || { echo "$out"; exit 1; }
  if grep -q '^[EWIP]:' <<<"$out"; then echo "$out"; exit 1; fi
  ;;
man)
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$2" 2>&1 >/dev/null)
  if [ -n "$out" ]; then echo "$out"; exit 1; fi
  ;;
options)
  # The usage text: from --help, or else from the standard error after an
  # unknown option. Whatever the program does with these arguments, no
  # window may open and nothing of the user's may be read or written.
  program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  run() {
    (cd "$home" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME="$home" SDL_VIDEODRIVER=none \
       timeout 20 "$program" "$1" 2>&1) || true
  }
  usage=$(run --help)
  grep -qE -- '--[a-z]' <<<"$usage" || usage=$(run --no-such-option)
  options=$(grep -oE -- '--[a-z][a-z-]*' <<<"$usage" | grep -vx -- '--no-such-option' | sort -u || true)
  if [ -z "$options" ]; then
    echo "no usage text from $2:"; echo "$usage"
    # A program that has no usage text yet is skipped, not failed.
    [ "${4:-}" = "if-usage" ] && exit 77
    exit 1
  fi
  echo "options of $2:" $options
  missing=0
  for o in $options; do
    # In the page's source every '-' of an option is written '\-'.
    if ! grep -qF -- ".B ${o//-/\\-}" "$3" && ! grep -qF -- ".BI ${o//-/\\-}" "$3"; then
      echo "$o is not described in $3"; missing=1
    fi
  done
  exit $missing
  ;;
*)
  echo "usage: check_data.sh desktop|metainfo|man|options ..." >&2
  exit 2
  ;;
esac
