# shellcheck shell=bash
# Every page and dialog, in Chinese and English, dark and light, saved as
# GALLERY/LANG-THEME/NAME.png, and each frame checked from its UI dump for
# clipped or overlapping text and characters without a glyph
# (ui_dump_check.awk): a problem prints "NAME/LANG-THEME: what" and fails
# the run at its end.
#
# GALLERY is $QUILL_GALLERY_DIR, else the artefacts folder's gallery/.
# QUILL_GALLERY_CHECK=0 skips the checks; QUILL_GALLERY_COMBOS chooses the
# combinations ("en-dark zh-light", default all four); QUILL_GALLERY_CHECK_ONLY
# names combinations whose pictures are not kept, only checked.

src_root=$(cd "$(dirname "$0")/../.." && pwd)
gallery=${QUILL_GALLERY_DIR:-$artefacts/gallery}
checks=${QUILL_GALLERY_CHECK:-1}
combos=${QUILL_GALLERY_COMBOS:-en-dark en-light zh-dark zh-light}
check_only=" ${QUILL_GALLERY_CHECK_ONLY:-} "
problems=0

# The catalogue's text for KEY in $lang. Runs in a command substitution, so a
# missing key ends the whole run from here.
t() {
  local text
  text=$(awk -v key="{\"$1\"," -v col="$([[ $lang == zh ]] && echo 2 || echo 3)" '
    index($0, key) { on = 1 }
    on { entry = entry $0; if ($0 ~ /},[ \t]*$/) exit }
    END {
      gsub(/",[ \t]+"/, "\", \"", entry)
      gsub(/"[ \t]+"/, "", entry)  # adjacent literals
      split(entry, part, /", "/)    # {"key | zh | en"},
      sub(/"},[ \t]*$/, "", part[3])
      print part[col]
    }' "$src_root"/src/i18n/*.h)
  if [[ -z "$text" ]]; then
    echo "FAILED: no catalogue entry $1" >&2
    kill $$
  fi
  printf '%s' "$text"
}

# Saves what the window shows as NAME.png and checks its dump; with "top",
# only the topmost layer (a dialog or a menu) is checked.
shoot() {
  local name=$1 top=0
  [[ "${2:-}" == top ]] && top=1
  wait_for "a settled frame for $name" 20 settled
  if [[ "$check_only" != *" $combo "* ]]; then
    mkdir -p "$gallery/$combo"
    import -window "$wid" "$gallery/$combo/$name.png" || fail "screenshot $name"
  fi
  if ((checks)); then
    awk -F'\t' -v name="$name/$combo" -v top="$top" -f "$src_root/tests/gui/ui_dump_check.awk" \
      "$work/dump.txt" || problems=$((problems + 1))
  fi
}

# Clicks what reads (or is labelled) $1 and waits until $2 shows.
go() {
  click "$1" "${3:-0}"
  wait_for "$2" 20 shows_in_layer "$2" 0
}

# An element whose accessible name holds $1.
labelled_part() { awk -F'\t' -v t="$1" 'index($8, t) { found = 1 } END { exit !found }' "$work/dump.txt"; }
centre_of_labelled_part() {
  awk -F'\t' -v t="$1" 'index($8, t) { printf "%d %d\n", $2 + $4 / 2, $3 + $5 / 2; exit }' "$work/dump.txt"
}
shows_part() { awk -F'\t' -v t="$1" 'index($9, t) { found = 1 } END { exit !found }' "$work/dump.txt"; }

press() { xdotool key --window "$wid" "$@"; }

wheel_down() {
  # shellcheck disable=SC2086
  xdotool mousemove --window "$wid" $1
  for _ in $(seq "${2:-10}"); do xdotool click 5; done
}

for combo in $combos; do
  lang=${combo%-*}
  theme=${combo#*-}
  "$simbin/wslsim" reset >/dev/null
  "$simbin/wslsim" seed >/dev/null
  start_app "$lang" "$theme"
  wait_for "the list ($combo)" 30 shows_text "FedoraLinux-42"

  # The distributions page: the default distribution's workspace.
  shoot overview
  click "$(t distro.more) Ubuntu-24.04"
  wait_for "the ··· menu" 30 shows_text "$(t distro.unregister)"
  shoot more-menu top
  press Escape
  go "$(t detail.systemInfo)" "$(t detail.readOS)"
  wheel_down "700 600" 20
  shoot system-info

  go "$(t detail.configuration)" "$(t settings.readConf)"
  shoot configuration
  go "$(t settings.readConf)" "$(t conf.userHint)"
  shoot configuration-wsl-conf
  click "$(t conf.advanced)"
  wait_for "a settled frame" 30 settled
  shoot configuration-wsl-conf-raw
  go "$(t detail.management)" "$(t detail.dangerZone)"
  shoot management
  click "$(t distro.unregister)"
  wait_for "the typed-name dialog" 30 shows_text "$(t confirm.unregister.action)"
  shoot confirm-unregister top
  press Escape

  go "$(t nav.install)" "$(t install.online)"
  shoot install-online
  go "$(t install.online)" "$(t install.install)"
  shoot install-catalogue
  go "$(t mirror.tab)" "$(t mirror.probe)"
  shoot install-mirror

  go "$(t nav.backup)" "$(t backup.importTitle)"
  shoot backup-import
  go "$(t backup.exportTab)" "$(t backup.exportTitle)"
  shoot backup-export
  go "$(t backup.cloneTab)" "$(t backup.cloneTitle)"
  shoot backup-clone

  go "$(t nav.actions)" "$(t actions.library)"
  shoot actions
  go "$(t actions.add)" "$(t actions.new)"
  shoot action-editor top
  press Escape

  # The settings window; no tray in these runs (no session bus), so General
  # shows the hint that closing then quits.
  go "$(t nav.settings)" "$(t settings.trayHint)"
  shoot settings-general-no-tray top
  go "$(t settings.appearance)" "$(t settings.modeHint)"
  shoot settings-appearance top
  go "$(t settings.global)" "$(t settings.wslTitle)"
  shoot settings-wslconfig top
  wheel_down "700 500" 20
  wait_for "a settled frame" 30 settled
  click "$(t conf.advanced)" 1
  wait_for "a settled frame" 30 settled
  wheel_down "700 500" 20
  shoot settings-wslconfig-raw top
  press Escape
  wait_for "the settings window to close" 30 settled

  # Stopping a running distribution: the confirmation, then an error notice
  # where the action happened.
  click FedoraLinux-42
  wait_for "FedoraLinux-42's workspace" 30 shows_text "$(t distro.stop)"
  "$simbin/wslsim" fault --terminate --error access-denied >/dev/null
  click "$(t distro.stop)"
  wait_for "the confirmation" 30 shows_text "$(t confirm.title)"
  shoot confirm-stop top
  click "$(t common.confirm)" 1
  wait_for "the error notice" 30 shows_part "E_ACCESSDENIED"
  shoot error-notice
  "$simbin/wslsim" unfault >/dev/null
  go "$(t nav.activity)" "$(t page.activity)"
  shoot activity

  # Below 1000 px the directory and a distribution's details take turns: at
  # 800 x 600, the smallest window the program is made for.
  xdotool windowsize --sync "$wid" 800 600
  go "$(t nav.distros)" Debian
  shoot narrow-directory
  go Debian "$(t detail.back)"
  shoot narrow-details

  close_app "$(t common.close)"

  # No distribution at all: the empty state.
  "$simbin/wslsim" reset >/dev/null
  start_app "$lang" "$theme"
  wait_for "the empty state" 30 shows_text "$(t empty.title)"
  shoot empty
  close_app "$(t common.close)"

  # The demo, whose made-up past fills the overview's charts; the pointer
  # over the memory chart shows its least, greatest and current value.
  start_app "$lang" "$theme" -demo "-data-dir=$work/data"
  history=$(t resource.history)
  history=${history%%%*}
  wait_for "the demo's charts" 30 labelled_part "$history"
  # shellcheck disable=SC2046
  xdotool mousemove --window "$wid" $(centre_of_labelled_part "$history")
  wait_for "the chart's tooltip" 30 shows_part "$history"
  shoot overview-history
  # Saving .wslconfig (the demo's own, in its data folder) while
  # distributions run: the notice that WSL must restart, on the page and in
  # the status bar.
  go "$(t nav.settings)" "$(t settings.trayHint)"
  go "$(t settings.global)" "$(t settings.wslTitle)"
  wait_for "a settled frame" 30 settled
  click "$(t settings.saveWsl)" 1
  wait_for "the pending-restart notice" 30 shows_in_layer "$(t restart.pendingWsl)" 1
  shoot settings-wslconfig-pending
  press Escape
  wait_for "the settings window to close" 30 settled
  close_app "$(t common.close)"
done

if ((problems)); then
  echo "FAILED: $problems picture(s) with problems (listed above)" >&2
  exit 1
fi
echo "gallery: $combos saved in $gallery"
