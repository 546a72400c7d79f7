#!/usr/bin/env bash
# The main job: install the built modules into a fresh machine folder and list them.
set -euo pipefail
build=$1
machine=$build/demo-machine
rm -rf "$machine"
drivers=$machine/c/WINDOWS/system32/spool/drivers/w32x86/3
mkdir -p "$drivers"
shopt -s nullglob
for f in "$build"/bin/QVT418*.DLL "$build"/bin/QVT418*.EXE; do cp "$f" "$drivers/"; done
echo "machine: $machine"
echo "driver directory C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3:"
ls -l "$drivers" | tail -n +2
