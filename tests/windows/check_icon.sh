#!/usr/bin/env bash
# Fails when the committed icon file is not what the artwork draws today:
# regenerates it with quill-make-ico and compares the two byte for byte.
set -euo pipefail
generator=$1 committed=$2 fresh=$3
"$generator" "$fresh"
if ! cmp -s "$fresh" "$committed"; then
  echo "$committed is not the icon src/app/shell/app_icon.cpp draws; regenerate it:" >&2
  echo "  $generator $committed" >&2
  exit 1
fi
echo "$committed matches the artwork ($(stat -c %s "$committed") bytes)"
