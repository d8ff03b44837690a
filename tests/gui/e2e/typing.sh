# shellcheck shell=bash
# Typing is never lost or misrouted, also while the machine is busy: a long
# text typed right after clicking a field lands in it whole, and after
# clicking field A, typing, clicking field B and typing at once (one burst of
# X input), each field holds what was typed after its own click.

name_label="New distribution name"
dir_label="Install directory (absolute, must not exist)"
value_of() { awk -F'\t' -v t="$1" '$8 == t && $9 == "" { print $11; exit }' "$work/dump.txt"; }
holds() { [[ "$(value_of "$1")" == "$2" ]]; }

start_app en light
wait_for "the simulator's list in the window" 30 shows_text "4 distributions · 2 running"
click "Import distribution"
wait_for "the import form" 30 bash -c "[[ -n \$(awk -F'\t' -v t='$name_label' '\$8 == t && \$9 == \"\"' '$work/dump.txt') ]]"
wait_for "a settled frame" 30 settled
read -r nx ny < <(input_centre "$name_label")
read -r dx dy < <(input_centre "$dir_label")
[[ -n "$nx" && -n "$dx" ]] || fail "the import form's fields are not on screen"

# Busy: one endless loop per core, each ended by its id, also when the run
# fails (timeout is the last resort).
loads=()
for _ in $(seq "$(nproc)"); do
  timeout 300 yes >/dev/null &
  loads+=($!)
done
end_loads() {
  for pid in "${loads[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${loads[@]}"; do wait "$pid" 2>/dev/null || true; done
  loads=()
}
trap 'end_loads; cleanup' EXIT

long="Ubuntu-Work-2026_the-quick-brown-fox-jumps-over-the-lazy-dog-0123456789-$(printf 'abcdefghij%.0s' 1 2 3 4 5)"
xdotool mousemove --window "$wid" "$nx" "$ny" click 1 type --delay 12 "$long"
wait_for "every character in the clicked field" 120 holds "$name_label" "$long"

# Field A, then field B, straight after each other (the window lags behind
# the input under load): nothing meant for B reaches A. (xdotool's type takes
# the rest of its command line, hence two commands.)
xdotool mousemove --window "$wid" "$nx" "$ny" click 1 key ctrl+a BackSpace type --delay 12 "first-field"
xdotool mousemove --window "$wid" "$dx" "$dy" click 1 type --delay 12 "/second/field"
wait_for "B's text in B" 120 holds "$dir_label" "/second/field"
end_loads
holds "$name_label" "first-field" || fail "field A holds '$(value_of "$name_label")', not 'first-field'"
wait_for "a settled frame" 30 settled
screenshot typing-1-fields

close_app "Close"
echo "typing: passed"
