#!/usr/bin/env bash
# The gallery's checks (ui_dump_check.awk) over small hand-made UI dumps: each
# case is a dump and the exact report it must give (empty: no problem).
set -euo pipefail
check="$(dirname "$0")/ui_dump_check.awk"
work=$(mktemp -d "${TMPDIR:-/tmp}/quill-dump-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# line LAYER "X Y W H" TEXT "CLIP" "EXTENT" MISSING
line() { printf '%s\t%s\t-\t-\t\t%s\t-\t\t%s\t%s\t%s\n' "$1" "${2// /$'\t'}" "$3" "$4" "$5" "$6"; }

expect() {
  local case=$1 top=$2 want=$3 dump=$4 got status=0
  printf '%s' "$dump" >"$work/dump.txt"
  got=$(awk -F'\t' -v name=page/en-dark -v top="$top" -f "$check" "$work/dump.txt") || status=$?
  if [[ "$got" != "$want" ]] || { [[ -n "$want" ]] && ((status == 0)); } ||
    { [[ -z "$want" ]] && ((status != 0)); }; then
    printf 'FAILED %s (status %d)\n--- wanted:\n%s\n--- got:\n%s\n' "$case" "$status" "$want" "$got"
    failures=$((failures + 1))
  fi
}

view="0 0 800 600"
expect "fits: side by side, stacked, a label-only element" 0 "" \
  "$(line 0 "10 10 100 20" Name "$view" "10 12 40 16" 0)
$(line 0 "60 10 100 20" Value "$view" "60 12 40 16" 0)
$(line 0 "10 30 100 20" Below "$view" "10 32 40 16" 0)
0	5	5	5	5	i	-	Close button		-		0 0 0 0	0 0 0 0	0
"
expect "cut at the right by a card, and by the window" 0 \
  'page/en-dark: clipped text "A long title"
page/en-dark: clipped text "Status bar"' \
  "$(line 0 "20 20 100 20" "A long title" "20 20 100 200" "20 22 130 16" 0)
$(line 0 "700 580 140 20" "Status bar" "$view" "700 582 140 16" 0)
"
expect "a row scrolled half out of its list is no fault; a text cut inside its row is" 0 \
  'page/en-dark: clipped text "Too tall"' \
  "$(line 0 "10 90 100 20" Scrolled "10 100 300 200" "10 90 60 20" 0)
$(line 0 "10 120 100 20" Gone "10 400 300 200" "10 120 60 20" 0)
$(line 0 "10 284 100 17" "At the edge" "10 100 300 200" "10 283.7 60 17.4" 0)
$(line 0 "200 268 100 16" "Too tall" "10 100 300 200" "200 268 60 48" 0)
"
expect "running out of its box inside the window" 0 \
  'page/en-dark: text runs out of its box "Wide"' \
  "$(line 0 "10 10 30 20" Wide "$view" "10 12 60 16" 0)
"
expect "overlaps in one layer only; a dialog over the page is none" 0 \
  'page/en-dark: overlapping text "First" and "Second"' \
  "$(line 0 "10 10 100 20" First "$view" "10 12 80 16" 0)
$(line 0 "50 14 100 20" Second "$view" "50 16 80 16" 0)
$(line 2 "20 10 100 20" Dialog "$view" "20 12 80 16" 0)
"
expect "touching edges are no overlap" 0 "" \
  "$(line 0 "10 10 40 16" Left "$view" "10 10 40 16" 0)
$(line 0 "50 10 40 16" Right "$view" "50 10 40 16" 0)
"
expect "missing glyphs" 0 \
  'page/en-dark: 2 character(s) without a glyph in "发行版"' \
  "$(line 0 "10 10 100 20" 发行版 "$view" "10 12 39 16" 2)
"
expect "top: only the dialog's layer" 1 \
  'page/en-dark: clipped text "Dialog text"' \
  "$(line 0 "10 10 30 20" "Page text" "$view" "10 12 900 16" 0)
$(line 3 "100 100 100 20" "Dialog text" "100 100 100 100" "100 102 150 16" 0)
"

((failures == 0)) || exit 1
echo "ui dump checks: passed"
