#!/usr/bin/env bash
# End-to-end runs of the real quill-wsl in a private X server (Xvfb) against
# the simulated WSL. Input is real X input (xdotool); the program's state is
# read from the simulator, from screenshots (ImageMagick import) and from the
# window's UI dump (QUILL_WSL_UI_DUMP: what each frame showed, element by
# element, with its place), which tells where to click and what is on screen.
#
#   e2e_window.sh QUILL_WSL WSLSIM_BIN_DIR ARTEFACTS_DIR SCENARIO
#
# This file holds what every scenario uses (the private X server, the seeded
# simulator, starting the program, finding and clicking what it shows);
# each scenario is a file of its own, e2e/SCENARIO.sh, sourced at the end
# with those helpers and $work, $wid and $app_pid in scope. CMake makes one
# test, gui_e2e_SCENARIO, per file there.
#
# Exits 77 (skipped) when Xvfb, xdotool or import is missing.
set -euo pipefail

quill=$1
simbin=$2
artefacts=$3
scenario=$4

for tool in Xvfb xdotool import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (needs the Debian packages xvfb, xdotool, imagemagick)"
    exit 77
  fi
done

if [[ -z "${QUILL_E2E_DISPLAY:-}" ]]; then
  export QUILL_E2E_DISPLAY=1
  exec "$(dirname "$0")/../support/with-xvfb" 1400x900x24 -- "$0" "$@"
fi

mkdir -p "$artefacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/quill-e2e-XXXXXX")
app_pid=""
cleanup() {
  if [[ -n "$app_pid" ]] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  if [[ -f "$work/dump.txt" ]]; then
    echo "--- what the window showed last:" >&2
    cat "$work/dump.txt" >&2
  fi
  if [[ -f "$work/app.log" ]]; then
    echo "--- program output:" >&2
    cat "$work/app.log" >&2
  fi
  # Where a program that should have reacted (or ended) is stuck.
  if [[ -n "$app_pid" ]] && kill -0 "$app_pid" 2>/dev/null && command -v gdb >/dev/null 2>&1; then
    echo "--- the program's threads:" >&2
    timeout 60 gdb -p "$app_pid" -batch -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)' >&2 || true
  fi
  exit 1
}

# The simulated WSL: its wsl.exe first on PATH, four seeded distributions.
export QUILL_WSLSIM_HOME="$work/wslsim"
export QUILL_WSL_REGISTRY="$work/wslsim/registry.txt"
export PATH="$simbin:$PATH"
# No session bus: the program runs without a tray, deterministically.
unset DBUS_SESSION_BUS_ADDRESS
"$simbin/wslsim" seed >/dev/null

# Polls a condition until it holds (a failure guard, not a delay).
wait_for() {
  local what=$1 limit=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    if ((SECONDS >= deadline)); then fail "timed out waiting for $what"; fi
    if [[ -n "$app_pid" ]] && ! kill -0 "$app_pid" 2>/dev/null; then fail "the program ended while waiting for $what"; fi
    sleep 0.1
  done
}

# dump fields: layer x y w h interactive selected label text focused(f/-) input-value
shows_text() { [[ -f "$work/dump.txt" ]] && awk -F'\t' -v t="$1" '$9 == t { found = 1 } END { exit !found }' "$work/dump.txt"; }
shows_in_layer() {
  [[ -f "$work/dump.txt" ]] && awk -F'\t' -v t="$1" -v l="$2" '$1 >= l && ($8 == t || $9 == t) { found = 1 } END { exit !found }' "$work/dump.txt"
}
# Centre of the first element in layer $2 or above that is interactive and
# labelled $1, or that reads $1 (a button's text: the click lands on the button).
centre_of() {
  awk -F'\t' -v t="$1" -v l="${2:-0}" '$1 >= l && (($6 == "i" && $8 == t) || $9 == t) { printf "%d %d\n", $2 + $4 / 2, $3 + $5 / 2; exit }' "$work/dump.txt"
}
# Centre of the text input in layer $2 or above labelled $1 (a label and no
# text of its own, unlike the caption above it that reads the same).
input_centre() {
  awk -F'\t' -v t="$1" -v l="${2:-0}" '$1 >= l && $8 == t && $9 == "" { printf "%d %d\n", $2 + $4 / 2, $3 + $5 / 2; exit }' "$work/dump.txt"
}
# Clicks at "X Y" ($1) in the window; $2 says what was not found when empty.
click_at() {
  [[ -n "$1" ]] || fail "$2"
  # shellcheck disable=SC2086
  xdotool mousemove --window "$wid" $1
  xdotool click 1
}
# Clicks into that input.
click_input() { click_at "$(input_centre "$1" "${2:-0}")" "no input labelled $1"; }
click() { click_at "$(centre_of "$1" "${2:-0}")" "nothing to click labelled $1"; }
# The dump has not changed for a second: animations have settled. Compared
# in milliseconds: whole seconds would call a frame drawn 10 ms ago settled
# when the clock has just ticked over, and a click could then land on a
# dialog still sliding in (and dismiss it through the backdrop).
settled() {
  [[ -f "$work/dump.txt" ]] || return 1
  local now changed
  now=$(date +%s%3N)
  changed=$(stat -c %.3Y "$work/dump.txt")
  ((now - ${changed/./} >= 1000))
}
sim_state() { "$simbin/wslsim" list | awk -F'\t' -v n="$1" '$1 == n { print $3 }'; }

start_app() {
  local lang=$1 theme=$2
  shift 2
  rm -rf "$work/data" "$work/dump.txt" "$work/startup.log"
  mkdir -p "$work/data"
  cat >"$work/data/settings.json" <<EOF
{
  "language": "$lang",
  "theme": "$theme",
  "closeToTray": true,
  "terminalCommand": "auto",
  "idePath": "",
  "pollSeconds": 120
}
EOF
  # A background job starts with SIGINT ignored, which the program respects:
  # give it the default back.
  QUILL_WSL_UI_DUMP="$work/dump.txt" QUILL_WSL_STARTUP_LOG="$work/startup.log" \
    env --default-signal=INT "$quill" "${@:--data-dir=$work/data}" >"$work/app.log" 2>&1 &
  app_pid=$!
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quill WSL$' | head -n1) ||
    fail "no window appeared"
  [[ -n "$wid" ]] || fail "no window appeared"
  # The program truncates, then writes the line: wait for the line's end.
  wait_for "the start-up log" 30 grep -qs 'endpoint=window_content_created$' "$work/startup.log"
  grep -Eq '^main_start=[^ ]+ window_ready=[^ ]+ elapsed_ms=[0-9]+\.[0-9] endpoint=window_content_created$' \
    "$work/startup.log" || fail "start-up log line: $(cat "$work/startup.log")"
}

# Waits for the program to end and expects exit status 0; $1 and $2 finish
# the failure messages.
expect_clean_end() {
  local deadline=$((SECONDS + 30))
  while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "$1"
    sleep 0.1
  done
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  ((status == 0)) || fail "exit status $status$2"
}

# Closes through the title bar's close button and expects a clean exit.
close_app() {
  click "$1"
  expect_clean_end "the window did not close" ""
}

# Sends signal $1 and expects the way out of a quit: exit status 0.
signal_app() {
  kill "-$1" "$app_pid"
  expect_clean_end "the program did not end on SIG$1" " after SIG$1"
}

screenshot() {
  import -window "$wid" "$artefacts/$1.png" || fail "screenshot $1"
  echo "saved $artefacts/$1.png"
}

# Both running distributions sit between the "running" and "stopped" group
# headings of the sidebar and both stopped ones below the latter.
sidebar_groups_ok() {
  awk -F'\t' -v run="$1" -v stop="$2" '
    $2 < 210 && $3 > 130 && $9 == run { r = $3 }
    $2 < 210 && $3 > 130 && $9 == stop { s = $3 }
    $2 < 210 && $9 ~ /^(Ubuntu-24.04|FedoraLinux-42|Debian|Alpine)$/ { y[$9] = $3 }
    END {
      if (!r || !s) exit 1
      exit !(y["Ubuntu-24.04"] > r && y["Ubuntu-24.04"] < s && y["FedoraLinux-42"] > r &&
             y["FedoraLinux-42"] < s && y["Debian"] > s && y["Alpine"] > s)
    }' "$work/dump.txt"
}

script="$(dirname "$0")/e2e/$scenario.sh"
if [[ ! -f "$script" ]]; then
  echo "unknown scenario $scenario" >&2
  exit 2
fi
# shellcheck source=/dev/null
source "$script"
