#!/bin/sh
# Runs a Windows program under Wine quietly. WINEPREFIX defaults to a
# prefix inside the cross build folder (made on first use, which takes tens
# of seconds); CI passes a temporary one.
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build-win/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
