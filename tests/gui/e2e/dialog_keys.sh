# shellcheck shell=bash
# A dialog owns the keyboard. In the stop confirmation Tab moves the focus
# (with its ring) between the dialog's buttons and never behind it, Escape
# cancels and, opened again, Enter confirms. In the unregister confirmation a
# wrong name is refused on Enter and the field takes what is typed next.

# "layer<TAB>label or text" of the element with the focus, empty for none.
focused() {
  [[ -f "$work/dump.txt" ]] && awk -F'\t' '$10 == "f" { print $1 "\t" ($8 != "" ? $8 : $9); exit }' "$work/dump.txt"
}
focus_differs() { [[ "$(focused)" != "$1" ]]; }
field_holds() { awk -F'\t' -v t="$1" '$1 >= 1 && $8 == "发行版名称" && $11 == t { found = 1 } END { exit !found }' "$work/dump.txt"; }

start_app zh dark
wait_for "the simulator's list in the window" 30 shows_text "4 个发行版 · 2 个运行中"
[[ $(sim_state Ubuntu-24.04) == running ]] || fail "seed: Ubuntu-24.04 is not running"
click Ubuntu-24.04
wait_for "Ubuntu-24.04 selected" 30 shows_in_layer "停止" 0
wait_for "a settled frame" 30 settled

# Tab before the dialog puts the focus on the page; the dialog takes it away.
xdotool key Tab
wait_for "the focus on the page" 30 bash -c "awk -F'\t' '\$10 == \"f\"' '$work/dump.txt' | grep -q ."
click "停止"
wait_for "the stop confirmation" 30 shows_in_layer "确认" 1
wait_for "a settled frame" 30 settled
last=$(focused)
[[ -z "$last" ]] || fail "the dialog opened with the focus behind it: $last"
declare -A seen=()
for i in 1 2 3 4 5; do
  xdotool key Tab
  wait_for "Tab $i to move the focus" 30 focus_differs "$last"
  last=$(focused)
  [[ ${last%%$'\t'*} -ge 1 ]] || fail "Tab $i put the focus behind the dialog: $last"
  seen[${last#*$'\t'}]=1
done
[[ -n "${seen[取消]:-}" && -n "${seen[确认]:-}" ]] || fail "Tab did not reach both buttons: ${!seen[*]}"
wait_for "a settled frame" 30 settled
screenshot dialog-keys-1-focus-ring

xdotool key Escape
wait_for "Escape to close the confirmation" 30 bash -c "! awk -F'\t' '\$1 >= 1 && \$9 == \"确认\" { f = 1 } END { exit !f }' '$work/dump.txt'"
[[ $(sim_state Ubuntu-24.04) == running ]] || fail "Escape stopped Ubuntu-24.04"

click "停止"
wait_for "the stop confirmation again" 30 shows_in_layer "确认" 1
wait_for "a settled frame" 30 settled
xdotool key Return
wait_for "Enter to stop Ubuntu-24.04" 30 bash -c "[[ \$('$simbin/wslsim' list | awk -F'\t' '\$1 == \"Ubuntu-24.04\" { print \$3 }') == stopped ]]"

# The typed-name confirmation, from the ··· menu of the stopped Alpine.
click Alpine
wait_for "Alpine selected" 30 shows_in_layer "启动" 0
wait_for "a settled frame" 30 settled
click "更多操作 Alpine"
wait_for "the menu" 30 shows_in_layer "注销" 1
click "注销" 1
wait_for "the unregister confirmation" 30 shows_in_layer "永久注销" 1
wait_for "a settled frame" 30 settled
xdotool type --delay 12 "Alpin"
wait_for "the name typed" 30 field_holds "Alpin"
xdotool key Return
wait_for "the refusal" 30 shows_in_layer "名称不匹配，未注销任何发行版" 1
[[ -n $(sim_state Alpine) ]] || fail "a wrong name unregistered Alpine"
xdotool type --delay 12 "e"
wait_for "the field to take more typing after the refusal" 30 field_holds "Alpine"
wait_for "a settled frame" 30 settled
screenshot dialog-keys-2-refused-name
xdotool key Return
wait_for "Enter with the right name to unregister Alpine" 30 bash -c "[[ -z \$('$simbin/wslsim' list | awk -F'\t' '\$1 == \"Alpine\"') ]]"

close_app "关闭"
echo "dialog_keys: passed"
