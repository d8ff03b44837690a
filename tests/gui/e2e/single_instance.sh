# shellcheck shell=bash
# A second start for the same data folder brings the running window back and
# ends with status 0, leaving one window; a killed instance does not keep the
# next start from opening its own.

# Hidden the way the tray hides it. Unmapped directly: the private X server
# has no window manager to iconify it.
window_hidden() { [[ -z "$(xdotool search --onlyvisible --name '^Quill WSL$')" ]]; }
only_window_shown() { [[ "$(xdotool search --onlyvisible --name '^Quill WSL$')" == "$wid" ]]; }

start_app en dark
xdotool windowunmap "$wid"
wait_for "the window to be hidden" 30 window_hidden

# The guard ends a second start that opened a window of its own instead.
status=0
timeout 60 "$quill" "-data-dir=$work/data" >"$work/second.log" 2>&1 || status=$?
((status == 0)) || fail "second start: exit status $status: $(cat "$work/second.log")"
wait_for "the first window to be shown again" 30 only_window_shown
kill -0 "$app_pid" 2>/dev/null || fail "the first instance ended"

# Killed outright: the next start for the folder is a first one again.
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
start_app en dark
signal_app TERM
echo "single_instance: passed"
