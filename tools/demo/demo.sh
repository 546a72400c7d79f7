#!/usr/bin/env bash
# The main job: install the package into a fresh machine folder, print the sample document on both
# printers, and decode what each printer received.
set -euo pipefail
build=$1
machine=$build/demo-machine
output=$build/demo-output
rm -rf "$machine" "$output"
mkdir -p "$machine/c/WINDOWS/system32/spool/drivers/w32x86/3" "$machine/c/WINDOWS/Temp" "$machine/c/WINDOWS/Fonts" "$output"
# The machine's fonts: the Liberation and DejaVu faces behind the font mapper.
cp /usr/share/fonts/truetype/liberation2/*.ttf /usr/share/fonts/truetype/dejavu/*.ttf "$machine/c/WINDOWS/Fonts/"
QV_MACHINE="$machine" "$build/tools/installer" "$build/bin"
echo
echo "printing the sample document:"
status=0
QV_MACHINE="$machine" "$build/tools/demo" || status=1
echo
echo "what the printers received (listings in $output):"
for port in LPT1 LPT2; do
  data=$machine/ports/$port
  if [ ! -s "$data" ]; then
    echo "  $port: nothing received"
    status=1
    continue
  fi
  cp "$data" "$output/$port.pcl"
  verdict=ok
  "$build/tools/pxldump" "$data" > "$output/$port.txt" || verdict="decoding failed"
  bytes=$(stat -c %s "$data")
  pages=$(grep -c 'BeginPage' "$output/$port.txt" || true)
  fonts=$(grep -c 'BeginFontHeader' "$output/$port.txt" || true)
  images=$(grep -c 'BeginImage' "$output/$port.txt" || true)
  pjl=$(grep -c 'ENTER LANGUAGE' "$output/$port.txt" || true)
  [ "$pjl" -ge 1 ] || verdict="no PJL language switch"
  [ "$pages" -ge 1 ] || verdict="no pages"
  [ "$verdict" = ok ] || status=1
  echo "  $port: $bytes bytes, $pages pages, $fonts soft fonts, $images images: $verdict"
done
exit $status
