# shellcheck shell=bash
# The structured .wslconfig editor with real typing: two refused values are
# both flagged at once, under their own fields and in the save bar, and
# pressing Save writes nothing (the file's bytes and its folder stay as they
# were). Run in English on dark and in Chinese on light.

export HOME="$work/home"
mkdir -p "$HOME"
file="$HOME/.wslconfig"
printf '# tuned by hand\n[wsl2]\nswap=0\n' >"$file"
before=$(sha256sum "$file")
# Backups and temporary files of a save would sit beside the file.
beside() { find "$HOME" -maxdepth 1 -name '*wslconfig*' | sort; }
folder_before=$(beside)

memory_error="wsl2.memory: 容量需要整数与单位，例如 8GB；纯数字会被 WSL 当成字节"
cpu_error="wsl2.processors: CPU 数量应为 1–1024 的整数"

# Types $2 into the empty input labelled $1 (not its caption, which reads
# the same), as a person would.
retype() {
  click_input "$1" 1
  # Typing is another helper's subject: here the field has the focus first.
  wait_for "a settled frame" 30 settled
  xdotool type --delay 40 -- "$2"
}

settings_closed() { ! shows_in_layer "$category" 1; } # $category: run's

# Like wait_for, but false instead of failing when the time is up.
holds_within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Enters the refused value $2 in the field labelled $1 and leaves it by
# clicking $hint (run's); its error $3 shows. Keys that arrive in one batch
# with the next click can still be dropped before they reach the field (the
# typing path's own fault, tested on its own): a field left empty shows no
# error, and the value is typed again.
refuse() {
  local try
  for try in 1 2 3; do
    retype "$1" "$2"
    click "$hint" 1
    if holds_within 5 shows_in_layer "$3" 1; then return 0; fi
    echo "the keys typed into $1 did not arrive (try $try)"
  done
  fail "no error under $1 for $2"
}

run() {
  local lang=$1 theme=$2 settings=$3 category=$4 memory=$5 cpu=$6 hint=$7 save=$8 refused=$9
  local close=${10}
  start_app "$lang" "$theme"
  wait_for "the title bar" 30 shows_in_layer "$settings" 0
  wait_for "a settled frame" 30 settled
  click "$settings"
  wait_for "the settings window" 30 shows_in_layer "$category" 1
  wait_for "a settled frame" 30 settled
  click "$category" 1
  wait_for "the .wslconfig fields" 30 shows_in_layer "$memory" 1
  wait_for "a settled frame" 30 settled

  refuse "$memory" lots "$memory_error"
  refuse "$cpu" -1 "$cpu_error"
  shows_in_layer "$memory_error" 1 || fail "the memory error went away when processors was refused"
  wait_for "the save bar naming both" 30 shows_in_layer "$refused" 1
  wait_for "a settled frame" 30 settled
  screenshot "wslconfig-invalid-$lang-$theme"

  click "$save" 1
  wait_for "a settled frame" 30 settled
  shows_in_layer "$memory_error" 1 || fail "the memory error went away on Save"
  shows_in_layer "$cpu_error" 1 || fail "the processors error went away on Save"
  [[ $(sha256sum "$file") == "$before" ]] || fail "Save changed .wslconfig: $(cat "$file")"
  [[ $(beside) == "$folder_before" ]] || fail "Save left files: $(beside)"

  # The settings window's own close button, then the window's.
  click "$close" 1
  wait_for "the settings window to close" 30 settings_closed
  wait_for "a settled frame" 30 settled
  close_app "$close"
}

run en dark Settings "WSL configuration" "Memory limit" Processors \
  "Global VM settings. Saving creates a backup and never shuts down WSL." "Save .wslconfig" \
  "Fix these fields before saving: Memory limit, Processors" Close
run zh light 设置 "WSL 配置" 内存上限 处理器数量 \
  "全局虚拟机设置。保存时会创建备份，且不会关闭 WSL。" "保存 .wslconfig" \
  "请先修正这些字段再保存：内存上限、处理器数量" 关闭
echo "wslconfig_invalid: passed"
