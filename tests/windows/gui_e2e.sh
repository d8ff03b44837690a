#!/usr/bin/env bash
# End-to-end runs of the real quill-wsl.exe under wine in a private X server
# (Xvfb) against the Windows wsl.exe stand-in: the Windows twin of
# tests/gui/e2e_window.sh, with the same tools (real X input through xdotool,
# ImageMagick screenshots, the window's UI dump QUILL_WSL_UI_DUMP).
#
#   gui_e2e.sh WINE_RUN QUILL_EXE WSLSIM_BIN_DIR WINDOW_PROBE WINEPREFIX ARTEFACTS_DIR SCENARIO
#
# WINDOW_PROBE (window_probe.exe) reads the window's state and the
# notification area from the Windows side, since X shows neither here, and
# starts the program (`run`) to record the exit code the program itself ended
# with: the status of wine's Unix process can be a kill or crash of wine's
# own clean-up after the program has exited (seen now and then under load).
# WINE_RUN is cmake/wine-run, which makes WINEPREFIX once. The prefix is the
# GUI tests' own: every case starts its wine server inside its own X server
# and ends it afterwards, which would break tests sharing the prefix, so the
# cases run one at a time (CTest's resource lock) and nothing else uses it.
#
# Scenarios:
#   list          the window "Quill WSL" shows the four distributions and the
#                 status-bar count; the start-up log line; screenshots
#                 windows-list.png (Chinese, dark) and windows-list-en-light.png,
#                 neither blank; the title bar's close button ends the program
#                 with status 0.
#   tray          the tray icon is created: the program does not report the
#                 tray missing, wine shows its tray window ("Wine System Tray",
#                 mapped once an icon exists) and its taskbar holds an icon of
#                 the program, and with close-to-tray on, closing hides the
#                 window while the program keeps running.
#   second-start  a second start with the same data folder exits 0 at once and
#                 brings the minimised first window back.
#
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -euo pipefail

winerun=$1
quill=$2
simbin=$3
probe=$4
prefix=$5
artefacts=$6
scenario=$7

for tool in Xvfb xdotool xwininfo import identify; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (needs the Debian packages xvfb, xdotool, x11-utils, imagemagick)"
    exit 77
  fi
done

if [[ -z "${QUILL_E2E_DISPLAY:-}" ]]; then
  export QUILL_E2E_DISPLAY=1
  exec "$(dirname "$0")/../support/with-xvfb" 1400x900x24 -- "$0" "$@"
fi

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$artefacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/quill-wine-e2e-XXXXXX")
# Windows names for our files: wine shows the Linux root as drive Z:.
win() { printf 'Z:%s' "${1//\//\\}"; }

# The stand-in's registrations go to a key of this run's own.
registry_key="Software\\QuillWslTests\\gui-$$-$RANDOM$RANDOM"
export QUILL_WSLSIM_HOME QUILL_WSL_REGISTRY_KEY=$registry_key
QUILL_WSLSIM_HOME=$(win "$work/wslsim")
# wine puts WINEPATH before the Windows PATH: the stand-in is wsl.exe.
export WINEPATH
WINEPATH=$(win "$simbin")

app_pid=""
second_pid=""
stop_wine() { wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; }
cleanup() {
  for pid in "$app_pid" "$second_pid"; do
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  if [[ -f "$prefix/.quill-ready" ]]; then
    wine reg delete "HKCU\\$registry_key" /f >/dev/null 2>&1 || true
  fi
  # This case's server and the processes it started (explorer with the
  # taskbar) end before its X server does.
  stop_wine
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  if [[ -f "$work/dump.txt" ]]; then
    echo "--- what the window showed last:" >&2
    cat "$work/dump.txt" >&2
  fi
  for log in app second; do
    if [[ -f "$work/$log.log" ]]; then
      echo "--- output of the $log program:" >&2
      cat "$work/$log.log" >&2
    fi
  done
  exit 1
}

# A server left over from a run that was killed belongs to a display that is
# gone.
stop_wine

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

# Noto Sans CJK in the prefix's font folder, where Windows programs look, so
# Chinese renders as on a Windows machine with a CJK font.
fonts="$prefix/drive_c/windows/Fonts"
install_fonts() {
  local face
  for face in NotoSansCJK-Regular.ttc NotoSansCJK-Bold.ttc; do
    [[ -f "$fonts/$face" || ! -f "/usr/share/fonts/opentype/noto/$face" ]] && continue
    cp "/usr/share/fonts/opentype/noto/$face" "$fonts/.$face.$$"
    mv -f "$fonts/.$face.$$" "$fonts/$face"
  done
}

# The stand-in: four distributions, two running. wine-run makes the prefix
# when needed and starts this case's server; later starts need neither.
"$winerun" "$simbin/wslsim.exe" seed >/dev/null || fail "wslsim seed"
install_fonts
# Runs inside distributions get quiet answers, resource samples plausible
# ones, so the screenshots show no errors.
answer_runs() {
  wine "$simbin/wslsim.exe" answer '*' >/dev/null || fail "wslsim answer"
  wine "$simbin/wslsim.exe" answer 'sh -c cat /proc/meminfo*' --stdout "$(printf '%s\n' \
    'MemTotal:       16314460 kB' 'MemAvailable:   12110320 kB' '' '__DISK__' \
    'Filesystem      Size  Used Avail Use% Mounted on' '/dev/sdc       1007G  9.1G  947G   1% /' \
    '' '__LOAD__' '0.08 0.03 0.01 1/321 1234')" >/dev/null || fail "wslsim answer"
}

# dump fields: layer x y w h interactive selected label text
shows_text() { [[ -f "$work/dump.txt" ]] && awk -F'\t' -v t="$1" '$9 == t { found = 1 } END { exit !found }' "$work/dump.txt"; }
centre_of() {
  awk -F'\t' -v t="$1" -v l="${2:-0}" '$1 >= l && (($6 == "i" && $8 == t) || $9 == t) { printf "%d %d\n", $2 + $4 / 2, $3 + $5 / 2; exit }' "$work/dump.txt"
}
on_screen() { [[ -f "$work/dump.txt" && -n $(centre_of "$@") ]]; }
click() {
  local xy
  wait_for "$1 on screen" 30 on_screen "$1" "${2:-0}"
  xy=$(centre_of "$1" "${2:-0}")
  # shellcheck disable=SC2086
  xdotool mousemove --window "$wid" $xy
  xdotool click 1
}
# The dump has not changed for a second: animations have settled.
settled() {
  [[ -f "$work/dump.txt" ]] &&
    awk -v now="$(date +%s.%N)" -v changed="$(stat -c %.9Y "$work/dump.txt")" 'BEGIN { exit !(now - changed >= 1) }'
}
visible_window() { xdotool search --onlyvisible --name '^Quill WSL$' 2>/dev/null | head -n1; }
found_window() {
  wid=$(visible_window)
  [[ -n "$wid" ]]
}
is_mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_unmapped() { ! is_mapped "$1"; }
# "visible=V iconic=I" of the window titled Quill WSL, as Windows sees it.
window_state() { [[ $(wine "$probe" state 'Quill WSL' 2>/dev/null | tr -d '\r') == "$1" ]]; }
# wine's explorer shows its own small tray window once it holds an icon.
tray_window() { xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -n1; }
has_tray_window() { [[ -n $(tray_window) ]]; }
has_tray_icon() { [[ $(wine "$probe" tray 'Quill WSL' 2>/dev/null | tr -d '\r') == tray=1 ]]; }

start_app() {
  local lang=$1 theme=$2 closeToTray=$3
  rm -rf "$work/data" "$work/dump.txt" "$work/startup.log" "$work/app.status"
  mkdir -p "$work/data"
  cat >"$work/data/settings.json" <<EOF
{
  "language": "$lang",
  "theme": "$theme",
  "closeToTray": $closeToTray,
  "terminalCommand": "auto",
  "idePath": "",
  "pollSeconds": 120
}
EOF
  QUILL_WSL_UI_DUMP=$(win "$work/dump.txt") QUILL_WSL_STARTUP_LOG=$(win "$work/startup.log") \
    wine "$probe" run "$(win "$work/app.status")" "$(win "$quill")" -data-dir "$(win "$work/data")" \
    >"$work/app.log" 2>&1 &
  app_pid=$!
  wid=""
  wait_for "the window" 60 found_window
  # The program truncates, then writes the line: wait for the line's end.
  wait_for "the start-up log" 30 grep -qs 'endpoint=window_content_created' "$work/startup.log"
  grep -Eq '^main_start=[^ ]+ window_ready=[^ ]+ elapsed_ms=[0-9]+\.[0-9] endpoint=window_content_created\r?$' \
    "$work/startup.log" || fail "start-up log line: $(cat "$work/startup.log")"
}

# Waits for the program to end and expects status 0.
expect_clean_exit() {
  wait_for_end "$app_pid" "the program to end"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  expect_exit_code "$work/app.status" "$status" "exit status"
}
# The exit code the program ended with, as `window_probe run` recorded it in
# $1; $2 is the status of wine's process, told apart when they differ.
expect_exit_code() {
  local file=$1 unix=$2 what=$3 code
  [[ -f "$file" ]] || fail "$what unknown: no exit code recorded (wine's process: $unix)"
  code=$(tr -d '\r\n' <"$file")
  [[ "$code" == 0 ]] || fail "$what $code (wine's process: $unix)"
  if ((unix != 0)); then
    echo "note: the program exited with 0; wine's process then ended with status $unix"
  fi
}
wait_for_end() {
  local pid=$1 what=$2 deadline=$((SECONDS + 30))
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.1
  done
}

# A screenshot of the window that is not one flat colour: a blank or black
# frame has (almost) no spread in its pixel values. The capture takes what is
# on screen, so the window goes above wine's tray window first.
screenshot() {
  local file="$artefacts/$1.png"
  xdotool windowraise "$wid"
  import -window "$wid" "$file" || fail "screenshot $1"
  local spread colours
  spread=$(identify -format '%[fx:standard_deviation]' "$file")
  colours=$(identify -format '%k' "$file")
  awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "$1 looks blank (standard deviation $spread)"
  ((colours > 16)) || fail "$1 looks blank ($colours colours)"
  echo "saved $file (standard deviation $spread, $colours colours)"
}

case "$scenario" in
  list)
    answer_runs
    for combo in "zh dark 关闭 4 个发行版 · 2 个运行中|windows-list" \
      "en light Close 4 distributions · 2 running|windows-list-en-light"; do
      shot=${combo#*|}
      read -r lang theme closeLabel count <<<"${combo%|*}"
      start_app "$lang" "$theme" false
      wait_for "the stand-in's list in the window ($lang)" 60 shows_text "$count"
      for name in Ubuntu-24.04 Debian FedoraLinux-42 Alpine; do
        shows_text "$name" || fail "$name is not listed"
      done
      wait_for "a settled frame" 10 settled
      screenshot "$shot"
      click "$closeLabel"
      expect_clean_exit
    done
    echo "list: passed"
    ;;
  tray)
    start_app zh dark true
    if grep -q '托盘不可用' "$work/app.log"; then fail "the program found no tray"; fi
    wait_for "wine's tray window" 30 has_tray_window
    has_tray_icon || fail "wine's taskbar holds no icon of the program"
    # With a tray, closing only hides the window.
    click "关闭"
    wait_for "the window to hide" 30 is_unmapped "$wid"
    window_state "visible=0 iconic=0" || fail "the hidden window is not hidden for Windows"
    kill -0 "$app_pid" 2>/dev/null || fail "closing ended the program although it has a tray"
    echo "tray: passed"
    ;;
  second-start)
    start_app zh dark false
    click "最小化"
    wait_for "the window to minimise" 30 window_state "visible=1 iconic=1"
    wine "$probe" run "$(win "$work/second.status")" "$(win "$quill")" -data-dir "$(win "$work/data")" \
      >"$work/second.log" 2>&1 &
    second_pid=$!
    wait_for_end "$second_pid" "the second start to end"
    status=0
    wait "$second_pid" || status=$?
    second_pid=""
    expect_exit_code "$work/second.status" "$status" "the second start ended with status"
    wait_for "the first window to come back" 30 window_state "visible=1 iconic=0"
    click "关闭"
    expect_clean_exit
    echo "second-start: passed"
    ;;
  *)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
