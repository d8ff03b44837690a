#!/usr/bin/env bash
# CTest's emulator for the Windows tests that need wine's desktop (the
# notification area, the common item dialogs): wine's explorer draws them only
# when it starts with a display. So the program runs under an Xvfb display of
# its own, in a wine prefix of its own (WINEPREFIX) whose server and explorer
# start with that display and are ended with the program, one run at a time.
# Without xvfb-run the program runs with no display, and the tests that need
# one skip themselves.
#
# Usage: windows_desktop_run.sh <wine-run> <program> [args...]
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX names the wine prefix for desktop tests}"
export WINEPREFIX
wine_run=$1
shift

mkdir -p "$(dirname "$WINEPREFIX")"
exec 8>"$WINEPREFIX.desktop-lock"
flock 8
# A server left by a run that was killed would keep an explorer on a display
# that is gone.
stop_wine() { wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; }
stop_wine 8>&-
if ! command -v xvfb-run >/dev/null; then
  unset DISPLAY
  status=0
  "$wine_run" "$@" 8>&- || status=$?
  stop_wine 8>&-
  exit $status
fi
# 8>&-: nothing started here may hold the lock beyond this script.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  status=0
  "$@" || status=$?
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  exit $status' bash "$wine_run" "$@" 8>&-
