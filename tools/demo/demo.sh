#!/usr/bin/env bash
# The main job: install the package into a fresh machine folder and show what was installed.
set -euo pipefail
build=$1
machine=$build/demo-machine
rm -rf "$machine"
mkdir -p "$machine/c/WINDOWS/system32/spool/drivers/w32x86/3" "$machine/c/WINDOWS/Temp" "$machine/c/WINDOWS/Fonts"
# The machine's fonts: the Liberation and DejaVu faces behind the font mapper.
cp /usr/share/fonts/truetype/liberation2/*.ttf /usr/share/fonts/truetype/dejavu/*.ttf "$machine/c/WINDOWS/Fonts/"
QV_MACHINE="$machine" "$build/tools/installer" "$build/bin"
drivers=$machine/c/WINDOWS/system32/spool/drivers/w32x86/3
echo "driver directory C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3:"
ls -l "$drivers" | tail -n +2
