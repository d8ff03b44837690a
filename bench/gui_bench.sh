#!/usr/bin/env bash
# The main window's costs beside a bare GLFW + OpenGL 3 + ImGui window with the
# same glyph set (bench/gui_bare_window.cpp), both measured in this one run
# under one private X server (Xvfb, Mesa llvmpipe), release build:
#
#   first content  the start-up log's elapsed_ms (QUILL_WSL_STARTUP_LOG),
#                  median of QUILL_BENCH_RUNS starts each (default 5)
#   idle CPU       user + system time over QUILL_BENCH_IDLE seconds (default
#                  30) once start-up has settled, as a share of one core; Quill
#                  WSL in demo mode twice: polling every 5 s (the default, the
#                  demo's numbers change so each poll redraws) and every 120 s
#                  (nothing changes: nothing may be drawn)
#   peak RSS       VmHWM at the end of the idle run
#
# Targets: first content <= 1.3 x bare, RSS <= bare + 25 MB, idle CPU < 1 %.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QUILL_BENCH_BUILD:-build/release}
runs=${QUILL_BENCH_RUNS:-5}
idle=${QUILL_BENCH_IDLE:-30}

if [[ -z "${QUILL_BENCH_DISPLAY:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "gui_bench: needs xvfb-run (Debian xvfb)" >&2; exit 1; }
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target quill-wsl gui_bare_window >/dev/null
  export QUILL_BENCH_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quill-gui-bench-XXXXXX")
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
tick=$(getconf CLK_TCK)

# Starts one program in the background (pid); $1: bare | quill, $2: poll seconds.
launch() {
  rm -f "$work/startup.log"
  if [[ $1 == bare ]]; then
    QUILL_WSL_STARTUP_LOG="$work/startup.log" "$build/bench/gui_bare_window" &
  else
    rm -rf "$work/data"
    mkdir -p "$work/data"
    printf '{"language": "zh", "theme": "dark", "closeToTray": true, "terminalCommand": "auto", "idePath": "", "pollSeconds": %d}\n' \
      "$2" >"$work/data/settings.json"
    QUILL_WSL_STARTUP_LOG="$work/startup.log" "$build/src/quill-wsl" -demo -data-dir "$work/data" \
      2>"$work/stderr.log" &
  fi
  pid=$!
  local deadline=$((SECONDS + 60))
  until [[ -s "$work/startup.log" ]]; do
    ((SECONDS < deadline)) || { echo "gui_bench: $1 wrote no start-up log" >&2; exit 1; }
    sleep 0.05
  done
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}
elapsed() { sed -E 's/.*elapsed_ms=([0-9.]+).*/\1/' "$work/startup.log"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Start-up: alternate the two so both see the same machine state.
: >"$work/bare.ms"
: >"$work/quill.ms"
for ((i = 0; i < runs; i++)); do
  launch bare 0
  elapsed >>"$work/bare.ms"
  stop
  launch quill 5
  elapsed >>"$work/quill.ms"
  stop
done
bare_ms=$(median <"$work/bare.ms")
quill_ms=$(median <"$work/quill.ms")

# Idle CPU and peak RSS of one run; prints "cpu_percent rss_mb".
idle_run() {
  launch "$1" "$2"
  sleep 3  # let the first fetch, its redraw and the enter animations finish
  local t0 c0 t1 c1 hwm
  t0=$(date +%s.%N)
  c0=$(cpu_ticks)
  sleep "$idle"
  c1=$(cpu_ticks)
  t1=$(date +%s.%N)
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  stop
  awk -v c="$((c1 - c0))" -v tk="$tick" -v t0="$t0" -v t1="$t1" -v h="$hwm" \
    'BEGIN { printf "%.2f %.1f\n", 100 * c / tk / (t1 - t0), h / 1024 }'
}
read -r bare_cpu bare_rss < <(idle_run bare 0)
read -r quill_cpu quill_rss < <(idle_run quill 5)
read -r quiet_cpu quiet_rss < <(idle_run quill 120)

awk -v b="$bare_ms" -v q="$quill_ms" -v n="$runs" -v bc="$bare_cpu" -v br="$bare_rss" \
  -v qc="$quill_cpu" -v qr="$quill_rss" -v zc="$quiet_cpu" -v idle="$idle" 'BEGIN {
  printf "first window content (median of %d, ms): bare %.1f  quill %.1f  ratio %.2f (target <= 1.30)\n", n, b, q, q / b
  printf "peak RSS (MB):                          bare %.1f  quill %.1f  diff %+.1f (target <= +25)\n", br, qr, qr - br
  printf "idle CPU over %d s (%% of one core):     bare %.2f  quill %.2f (polling every 5 s)  %.2f (every 120 s) (target < 1)\n", idle, bc, qc, zc
}'
