# shellcheck shell=bash
# The main page in the dark and the light theme, in Chinese and in English,
# saved as PNG files in the artefacts folder.

for combo in "zh dark 关闭" "zh light 关闭" "en dark Close" "en light Close"; do
  read -r lang theme closeLabel <<<"$combo"
  start_app "$lang" "$theme"
  wait_for "the list ($lang, $theme)" 30 shows_text "FedoraLinux-42"
  wait_for "a settled frame" 30 settled
  screenshot "main-$theme-$lang"
  close_app "$closeLabel"
done
echo "screens: passed"
