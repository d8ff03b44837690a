#!/usr/bin/env bash
# Fails when a Windows program imports a DLL that is not part of Windows
# itself (a MinGW runtime DLL such as libstdc++-6.dll, or any library DLL),
# since the program ships as a single .exe.
set -euo pipefail
exe=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|ws2_32|crypt32|bcrypt|secur32|opengl32|imm32|winmm|version|dwmapi|uxtheme|iphlpapi|normaliz|wldap32|rpcrt4|userenv|setupapi|msvcrt|ucrtbase|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'

mapfile -t dlls < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
if ((${#dlls[@]} == 0)); then
  echo "$exe: no imports found (not a PE program?)" >&2
  exit 1
fi
if ! "$objdump" -f "$exe" | grep -q 'file format pei-x86-64'; then
  echo "$exe: not a PE32+ x86-64 program" >&2
  exit 1
fi
bad=0
for dll in "${dlls[@]}"; do
  if [[ ! $dll =~ $allowed ]]; then
    echo "$exe imports $dll, which is not a Windows system DLL" >&2
    bad=1
  fi
done
echo "imports: ${dlls[*]}"
exit $bad
