# shellcheck shell=bash
# A management value the operation would refuse is refused at its field:
# the reason shows under the field, no confirmation opens and the simulator
# is left alone; after the value is corrected, Confirm opens the
# confirmation, and cancelling it still changes nothing.

# The last element labelled $1 in the page layer: the value field comes
# after the option button of the same name.
field_of() {
  awk -F'\t' -v t="$1" '$1 == 0 && $8 == t { xy = sprintf("%d %d", $2 + $4 / 2, $3 + $5 / 2) } END { print xy }' "$work/dump.txt"
}
# The form of option $1 shows: its button and its field are labelled $1.
form_shown() { (($(awk -F'\t' -v t="$1" '$1 == 0 && $8 == t' "$work/dump.txt" | wc -l) >= 2)); }
# Types into the field labelled $1, replacing what it holds.
type_into() {
  local xy
  xy=$(field_of "$1")
  [[ -n "$xy" ]] || fail "no field labelled $1"
  # shellcheck disable=SC2086
  xdotool mousemove --window "$wid" $xy
  xdotool click 1
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 60 "$2"
}

start_app en light
wait_for "the simulator's list in the window" 30 shows_text "Debian"
wait_for "a settled frame" 30 settled
[[ $(sim_state Debian) == stopped ]] || fail "seed: Debian is not stopped"
click Debian
wait_for "Debian's workspace" 30 shows_in_layer "Start Debian" 0
click "Manage"
wait_for "the management options" 20 shows_in_layer "Resize disk" 0
wait_for "a settled frame" 30 settled
before=$("$simbin/wslsim" list)

# Each refused value: the option, the value, the reason the operation gives.
refusals=(
  "Resize disk|abc|容量应为正整数与单位（例如 256GB）；不支持小数，可用单位 B/MB/GB/TB"
  "Default user|Bad Name|Linux 用户名无效"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r option value reason <<<"$refusal"
  click "$option"
  wait_for "the $option form" 30 form_shown "$option"
  type_into "$option" "$value"
  wait_for "a settled frame" 30 settled
  click "Confirm"
  wait_for "the reason at the field" 30 shows_text "$reason"
  wait_for "a settled frame" 30 settled
  shows_in_layer "Confirm" 1 && fail "a confirmation opened for the refused value $value"
  [[ $("$simbin/wslsim" list) == "$before" ]] || fail "the simulator changed after the refused $value"
done
screenshot manage-refused-1-reason

# Corrected, the value reaches the confirmation; cancelling leaves it there.
type_into "Default user" "alice"
wait_for "the reason to clear" 30 eval '! shows_text "Linux 用户名无效"'
click "Confirm"
wait_for "the confirmation" 30 shows_in_layer "Cancel" 1
wait_for "a settled frame" 30 settled
screenshot manage-refused-2-confirmation
click "Cancel" 1
wait_for "the confirmation to close" 30 eval '! shows_in_layer Cancel 1'
[[ $("$simbin/wslsim" list) == "$before" ]] || fail "the simulator changed without a confirmation"

close_app "Close"
echo "manage_refused: passed"
