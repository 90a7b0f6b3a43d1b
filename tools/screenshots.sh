#!/usr/bin/env bash
# Screenshots of Framestead for the README, made in a virtual X server: the main window with a
# few images (the second one previewed), and the Add Images browser beside it.
# Usage: tools/screenshots.sh BUILD_DIR OUTPUT_FOLDER
set -euo pipefail
build=${1:?usage: screenshots.sh BUILD_DIR OUTPUT_FOLDER}
out=$(realpath -m "${2:?usage: screenshots.sh BUILD_DIR OUTPUT_FOLDER}")
program=$(realpath "$build/src/framestead")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/framestead" "$work/runtime" "$work/images"
chmod 700 "$work/runtime"
for i in 1 2 3 4 5; do
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=320x240:rate=5" -vf "select=eq(n\,$((i * 7)))" \
         -frames:v 1 -pix_fmt bgr24 "$work/images/frame$i.bmp"
done
printf '[AVIListWnd]\nLeft=0\nTop=0\nWidth=620\nHeight=460\n[AddWnd]\nLeft=630\nTop=0\nWidth=300\nHeight=460\nDirectory=%s\n' \
       "$work/images" > "$work/config/framestead/Frmstead.ini"
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" OUT="$out" WORK="$work" PROGRAM="$program"
timeout 120 xvfb-run -a -s "-screen 0 960x480x24" bash -euo pipefail -c '
  "$PROGRAM" "$WORK"/images/frame*.bmp &
  app=$!
  main=$(timeout 30 xdotool search --sync --onlyvisible --name "^Framestead$" | head -1)
  xdotool windowfocus --sync "$main"
  xdotool mousemove 60 70 click 1
  sleep 1
  xdotool mousemove 625 475
  import -window root -crop 620x460+0+0 "$OUT/framestead-main.png"
  xdotool key alt+p; sleep 0.3; xdotool key Down Return
  timeout 30 xdotool search --sync --onlyvisible --name "^Add Images \.\.\.$" > /dev/null
  sleep 1
  xdotool mousemove 625 475
  sleep 0.8
  import -window root "$OUT/framestead-add-images.png"
  kill "$app"
'
echo "screenshots in $out"
