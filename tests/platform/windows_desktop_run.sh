#!/usr/bin/env bash
# CTest's emulator for the Windows tests that need wine's desktop (the
# notification area, the common item dialogs): wine's explorer draws them only
# when it starts with a display. So the program runs under an Xvfb display of
# its own, in a wine prefix of its own (WINEPREFIX) whose server and explorer
# start with that display and are ended with the program, one run at a time.
# Xvfb picks a free display itself (-displayfd): other programs on the machine
# start displays too, and one that went away would take the explorer with it.
# Without Xvfb the program runs with no display, and the tests that need one
# skip themselves.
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

unset DISPLAY
xvfb_pid=
work=$(mktemp -d)
cleanup() {
  stop_wine
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if command -v Xvfb >/dev/null; then
  mkfifo "$work/display"
  # 8>&-: nothing started here may hold the lock beyond this script.
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp -noreset 9>"$work/display" >/dev/null 2>&1 8>&- &
  xvfb_pid=$!
  # Xvfb writes the display's number once it accepts clients.
  read -r number <"$work/display" || true
  if [[ -z ${number:-} ]]; then
    echo "windows_desktop_run: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=:$number
fi
status=0
"$wine_run" "$@" 8>&- || status=$?
exit $status
