# shellcheck shell=bash
# SIGTERM, and SIGINT, end the program the way a quit does: exit status 0,
# and the demo's data folder removed.

# A demo's data folder is a fresh temporary one that only a quit removes.
export TMPDIR="$work/tmp"
for signal in TERM INT; do
  mkdir -p "$TMPDIR"
  start_app en dark -demo
  compgen -G "$TMPDIR/quill-wsl-demo-*" >/dev/null || fail "no demo folder"
  signal_app "$signal"
  compgen -G "$TMPDIR/quill-wsl-demo-*" >/dev/null && fail "SIG$signal left the demo folder"
done
echo "signals: passed"
