# shellcheck shell=bash
# The list shows the simulator's distributions with their states; Stop on a
# running one and Confirm stops it; F5 brings in a change made behind the
# program's back; the title bar's close ends it.

start_app zh dark
wait_for "the simulator's list in the window" 30 shows_text "4 个发行版 · 2 个运行中"
for name in Ubuntu-24.04 Debian FedoraLinux-42 Alpine; do
  shows_text "$name" || fail "$name is not listed"
done
sidebar_groups_ok "运行中" "已停止" || fail "distributions are not grouped by state"
wait_for "a settled frame" 30 settled
screenshot flow-1-list

# Stop Ubuntu-24.04 (running) through its confirmation.
[[ $(sim_state Ubuntu-24.04) == running ]] || fail "seed: Ubuntu-24.04 is not running"
click Ubuntu-24.04
wait_for "Ubuntu-24.04 selected" 30 shows_in_layer "停止" 0
wait_for "a settled frame" 30 settled
click "停止"
wait_for "the stop confirmation" 30 shows_in_layer "确认" 1
wait_for "a settled frame" 30 settled
screenshot flow-2-confirm-stop
click "确认" 1
wait_for "the simulator to stop Ubuntu-24.04" 30 bash -c "[[ \$('$simbin/wslsim' list | awk -F'\t' '\$1 == \"Ubuntu-24.04\" { print \$3 }') == stopped ]]"
wait_for "the stopped state in the window" 30 shows_text "4 个发行版 · 1 个运行中"
shows_in_layer "确认" 1 && fail "the confirmation is still open"
wait_for "a settled frame" 30 settled
screenshot flow-3-stopped

# A change behind the program's back shows after F5, long before the
# next scheduled poll (120 s).
"$simbin/wslsim" set Debian --state running
shows_text "4 个发行版 · 1 个运行中" || fail "the window changed before F5"
xdotool mousemove --window "$wid" 700 500
# Held like a person holds a key: a press and release within one frame
# would never be seen by the frame loop.
xdotool keydown F5
sleep 0.15
xdotool keyup F5
wait_for "F5 to bring in Debian running" 60 shows_text "4 个发行版 · 2 个运行中"
wait_for "a settled frame" 30 settled
screenshot flow-4-after-f5

close_app "关闭"
echo "flow: passed"
