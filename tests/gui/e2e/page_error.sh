# shellcheck shell=bash
# A failed Stop shows its error on the page where it was asked for, as an
# error notice with a close button; the close button removes it; a notice
# does not follow the user to another page, and stays on its own page.

"$simbin/wslsim" fault --terminate --error access-denied >/dev/null
start_app en dark
wait_for "the simulator's list in the window" 30 shows_text "4 distributions · 2 running"
wait_for "a settled frame" 30 settled

click Ubuntu-24.04
wait_for "Ubuntu-24.04 selected" 30 shows_in_layer "Stop" 0
wait_for "a settled frame" 30 settled
click "Stop"
wait_for "the stop confirmation" 30 shows_in_layer "Confirm" 1
wait_for "a settled frame" 30 settled
click "Confirm" 1

# The error style: the notice is labelled as an error (a success notice is
# labelled "Done"), and it carries WSL's own text.
wait_for "the error notice on the workspace" 30 shows_in_layer "Error" 0
wait_for "the error's text" 30 bash -c "grep -q 'E_ACCESSDENIED' '$work/dump.txt'"
shows_in_layer "Close message" 0 || fail "the error notice has no close button"
[[ $(sim_state Ubuntu-24.04) == running ]] || fail "the refused stop stopped Ubuntu-24.04"
wait_for "a settled frame" 30 settled
screenshot page-error-1-shown

# Another page does not show it; back on the workspace it is still there.
click "Import & backup"
wait_for "the backup page" 30 shows_text "Import tar"
wait_for "a settled frame" 30 settled
shows_in_layer "Error" 0 && fail "the workspace's error followed to the backup page"
screenshot page-error-2-other-page
click "Distributions"
wait_for "the workspace again" 30 shows_in_layer "Stop" 0
wait_for "the error back on its page" 30 shows_in_layer "Error" 0

# Closing it removes it.
wait_for "a settled frame" 30 settled
click "Close message"
wait_for "the notice to close" 30 bash -c "! awk -F'\t' '\$8 == \"Error\" { f = 1 } END { exit !f }' '$work/dump.txt'"
wait_for "a settled frame" 30 settled
screenshot page-error-3-closed

close_app "Close"
echo "page_error: passed"
