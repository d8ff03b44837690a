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
# Then Quill WSL against the simulated wsl.exe (tools/wslsim), polling every
# 5 s, with 4 distributions (2 running) and with 50 (10 running); each first
# on the machine as it is, then with a busy loop on every core
# (QUILL_BENCH_BUSY=0 leaves that out):
#
#   idle CPU       as above; children (wsl.exe and what runs inside) excluded
#   frames         frames drawn over the idle window, and polls applied in it
#                  (the QUILL_WSL_FRAME_COUNT hook)
#   CPU per poll   the program's own CPU time over the idle window (summed per
#                  thread from schedstat, in ms) divided by the polls in it:
#                  one poll cycle with whatever it drew
#
# Targets: first content <= 1.3 x bare, RSS <= bare + 25 MB, idle CPU < 1 %
# (demo) and <= 0.5 % (simulator, 2 running), no frames for polls whose data
# did not change, CPU per poll <= 5 ms.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QUILL_BENCH_BUILD:-build/release}
runs=${QUILL_BENCH_RUNS:-5}
idle=${QUILL_BENCH_IDLE:-30}

if [[ -z "${QUILL_BENCH_DISPLAY:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "gui_bench: needs xvfb-run (Debian xvfb)" >&2; exit 1; }
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target quill-wsl gui_bare_window wslsim_wsl wslsim >/dev/null
  export QUILL_BENCH_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quill-gui-bench-XXXXXX")
pid=""
busy=()
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  ((${#busy[@]} == 0)) || { kill "${busy[@]}" 2>/dev/null; wait "${busy[@]}" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
tick=$(getconf CLK_TCK)

# Starts one program in the background (pid); $1: bare | quill (demo) | sim
# (against the simulator set up in $QUILL_WSLSIM_HOME), $2: poll seconds.
launch() {
  rm -f "$work/startup.log" "$work/frames"
  if [[ $1 == bare ]]; then
    QUILL_WSL_STARTUP_LOG="$work/startup.log" "$build/bench/gui_bare_window" &
  else
    rm -rf "$work/data"
    mkdir -p "$work/data"
    printf '{"language": "zh", "theme": "dark", "closeToTray": true, "terminalCommand": "auto", "idePath": "", "pollSeconds": %d}\n' \
      "$2" >"$work/data/settings.json"
    local demo=-demo
    [[ $1 == sim ]] && demo=
    QUILL_WSL_STARTUP_LOG="$work/startup.log" QUILL_WSL_FRAME_COUNT="$work/frames" \
      "$build/src/quill-wsl" $demo -data-dir "$work/data" 2>"$work/stderr.log" &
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

# The frame count hook's "frames N" and "polls N" (0 before the first).
hook() { awk -v k="$1" '$1 == k { print $2 }' "$work/frames" 2>/dev/null | grep . || echo 0; }
# The program's own CPU time in ns, summed over its threads.
thread_ns() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }

# Idle CPU and peak RSS of one run; prints "cpu_percent rss_mb frames polls
# cpu_ms_per_poll".
idle_run() {
  launch "$1" "$2"
  sleep 3  # let the first fetch, its redraw and the enter animations finish
  if [[ $1 == sim ]]; then
    # Past the first poll, its details and their animations.
    local deadline=$((SECONDS + 60))
    until (($(hook polls) >= 1)); do
      ((SECONDS < deadline)) || { echo "gui_bench: no poll reached the window" >&2; exit 1; }
      sleep 0.1
    done
    sleep 3
  fi
  local t0 c0 t1 c1 hwm f0 f1 p0 p1 n0 n1
  f0=$(hook frames)
  p0=$(hook polls)
  n0=$(thread_ns)
  t0=$(date +%s.%N)
  c0=$(cpu_ticks)
  sleep "$idle"
  c1=$(cpu_ticks)
  t1=$(date +%s.%N)
  n1=$(thread_ns)
  f1=$(hook frames)
  p1=$(hook polls)
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  stop
  awk -v c="$((c1 - c0))" -v tk="$tick" -v t0="$t0" -v t1="$t1" -v h="$hwm" -v f="$((f1 - f0))" \
    -v p="$((p1 - p0))" -v ns="$((n1 - n0))" \
    'BEGIN { printf "%.2f %.1f %d %d %.2f\n", 100 * c / tk / (t1 - t0), h / 1024, f, p, p ? ns / p / 1e6 : 0 }'
}

# A fresh simulator home with $1 distributions, $2 of them running.
sim_home() {
  export QUILL_WSLSIM_HOME="$work/sim-$1"
  export QUILL_WSL_REGISTRY="$QUILL_WSLSIM_HOME/registry.txt"
  rm -rf "$QUILL_WSLSIM_HOME"
  "$simbin/wslsim" seed >/dev/null
  local i running=2
  for ((i = 4; i < $1; i++)); do
    if ((running < $2)); then
      "$simbin/wslsim" add "Bench-$i" --state running >/dev/null
      running=$((running + 1))
    else
      "$simbin/wslsim" add "Bench-$i" --state stopped >/dev/null
    fi
  done
}

# One simulator measurement, printed; $1 distributions, $2 running, $3 label.
sim_line() {
  sim_home "$1" "$2"
  local cpu rss frames polls per
  read -r cpu rss frames polls per < <(idle_run sim 5)
  printf "simulator %2d distributions, %2d running, %s: idle CPU %.2f %%  frames %d over %d polls  CPU per poll %.2f ms  (RSS %.1f MB)\n" \
    "$1" "$2" "$3" "$cpu" "$frames" "$polls" "$per" "$rss"
}

read -r bare_cpu bare_rss _ < <(idle_run bare 0)
read -r quill_cpu quill_rss _ < <(idle_run quill 5)
read -r quiet_cpu quiet_rss _ < <(idle_run quill 120)

awk -v b="$bare_ms" -v q="$quill_ms" -v n="$runs" -v bc="$bare_cpu" -v br="$bare_rss" \
  -v qc="$quill_cpu" -v qr="$quill_rss" -v zc="$quiet_cpu" -v idle="$idle" 'BEGIN {
  printf "first window content (median of %d, ms): bare %.1f  quill %.1f  ratio %.2f (target <= 1.30)\n", n, b, q, q / b
  printf "peak RSS (MB):                          bare %.1f  quill %.1f  diff %+.1f (target <= +25)\n", br, qr, qr - br
  printf "idle CPU over %d s (%% of one core):     bare %.2f  quill %.2f (demo, polling every 5 s)  %.2f (every 120 s) (target < 1)\n", idle, bc, qc, zc
}'

# Against the simulator, polling every 5 s (target: idle CPU <= 0.5 % with 2
# running, no frames while the data stays the same, <= 5 ms per poll).
simbin="$build/tools/wslsim"
export PATH="$simbin:$PATH"
unset DBUS_SESSION_BUS_ADDRESS  # no tray: the same program state every run
echo "load before the simulator runs: $(cut -d' ' -f1-3 /proc/loadavg)"
sim_line 4 2 "machine as is"
sim_line 50 10 "machine as is"
if [[ ${QUILL_BENCH_BUSY:-1} != 0 ]]; then
  for ((i = 0; i < $(nproc); i++)); do
    (while :; do :; done) &
    busy+=($!)
  done
  sim_line 4 2 "busy loop per core"
  sim_line 50 10 "busy loop per core"
  kill "${busy[@]}" 2>/dev/null
  wait "${busy[@]}" 2>/dev/null || true
  busy=()
fi
