# shellcheck shell=bash
# The mirror installer in demo mode: Test sources and then an installation
# run through the demo's simulated mirror service, in Chinese and English,
# dark and light, with every HTTP proxy pointing at a closed port, so any
# request the demo made would fail its probes. Then the catalogue marks what
# is installed (both demo entries, by now), and the import form refuses an
# installed name typed in another letter case.

export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 all_proxy=http://127.0.0.1:9
export HTTP_PROXY=$http_proxy HTTPS_PROXY=$https_proxy ALL_PROXY=$all_proxy

# A probe result line ("<n> ms · <x> MiB/s") is on screen.
shows_probe_result() {
  [[ -f "$work/dump.txt" ]] && awk -F'\t' '$9 ~ /^[0-9]+ ms · [0-9.]+ MiB\/s$/ { found = 1 } END { exit !found }' "$work/dump.txt"
}

for combo in "en dark Install|Test_sources|Find_best_source_&_install|Test_complete;_recommended_source|Written_340_MiB|Close|Fetch_online_list|Installed|Import_&_backup|New_distribution_name|A_distribution_named_debian_is_already_installed_(letter_case_aside);_choose_another_name." \
  "zh light 安装|测试下载源|寻找最佳源并安装|测试完成，推荐源|已写入_340_MiB|关闭|获取在线列表|已安装|导入与备份|新发行版名称|已安装名为_debian_的发行版（不区分大小写），请换一个名称。"; do
  read -r lang theme labels <<<"$combo"
  IFS='|' read -r nav probe install probed written closeLabel fetch installed backup nameLabel taken <<<"${labels//_/ }"
  start_app "$lang" "$theme" -demo "-data-dir=$work/data"
  wait_for "the demo's list ($lang)" 30 shows_text "archlinux"
  click "$nav"
  wait_for "the mirror page ($lang)" 30 shows_text "$install"
  wait_for "a settled frame" 30 settled
  click "$probe"
  wait_for "the simulated probe ($lang)" 30 shows_text "$probed"
  shows_probe_result || fail "no probe result line ($lang)"
  wait_for "a settled frame" 30 settled
  screenshot "demo-mirror-probed-$theme-$lang"
  click "$install"
  wait_for "the simulated installation ($lang)" 60 shows_text "$written"
  wait_for "the new distribution in the list ($lang)" 30 shows_text "Ubuntu-24.04"
  wait_for "a settled frame" 30 settled
  screenshot "demo-mirror-done-$theme-$lang"

  click "$fetch"
  wait_for "the catalogue's installed marks ($lang)" 30 bash -c "[[ \$(awk -F'\t' -v t='$installed' '\$9 == t' '$work/dump.txt' | wc -l) -eq 2 ]]"
  wait_for "a settled frame" 30 settled
  screenshot "demo-catalogue-installed-$theme-$lang"

  click "$backup"
  wait_for "the import form ($lang)" 30 shows_text "$nameLabel"
  wait_for "a settled frame" 30 settled
  click_input "$nameLabel"
  xdotool type --delay 60 debian
  wait_for "the name refused at its field ($lang)" 30 shows_text "$taken"
  wait_for "a settled frame" 30 settled
  screenshot "demo-import-name-taken-$theme-$lang"
  close_app "$closeLabel"
done
echo "demo_mirror: passed"
