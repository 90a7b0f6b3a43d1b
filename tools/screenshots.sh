#!/usr/bin/env bash
# Screenshots for the README, made in a virtual X server: Framestead's main window with a few
# images (the second one previewed) and the Add Images browser beside it; Splicery's main window
# with two movies in its list; Packreel's window with a movie selected.
# Usage: tools/screenshots.sh BUILD_DIR OUTPUT_FOLDER
set -euo pipefail
build=${1:?usage: screenshots.sh BUILD_DIR OUTPUT_FOLDER}
out=$(realpath -m "${2:?usage: screenshots.sh BUILD_DIR OUTPUT_FOLDER}")
program=$(realpath "$build/src/framestead")
splicery=$(realpath "$build/src/splicery")
packreel=$(realpath "$build/src/packreel")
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
# The polled window waits of the Xvfb runs (a window closing during a search does not fail them).
E2E_COMMON=$(realpath "$(dirname "$0")/e2e-common.sh")
export E2E_COMMON
timeout 120 xvfb-run -a -s "-screen 0 960x480x24" bash -euo pipefail -c '
  source "$E2E_COMMON"
  "$PROGRAM" "$WORK"/images/frame*.bmp &
  app=$!
  main=$(windowNamed "^Framestead$")
  xdotool windowfocus --sync "$main"
  xdotool mousemove 60 70 click 1
  sleep 1
  xdotool mousemove 625 475
  import -window root -crop 620x460+0+0 "$OUT/framestead-main.png"
  xdotool key alt+p; sleep 0.3; xdotool key Down Return
  [ -n "$(windowNamed "^Add Images \.\.\.$")" ]
  sleep 1
  xdotool mousemove 625 475
  sleep 0.8
  import -window root "$OUT/framestead-add-images.png"
  kill "$app"
'

# Splicery: two movies named on its command line, started in their folder.
mkdir -p "$work/movies"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=320x240:rate=25" -frames:v 50 -c:v mjpeg "$work/movies/intro.avi"
ffmpeg -nostdin -v error -f lavfi -i "smptebars=size=160x120:rate=15" -frames:v 30 -c:v rawvideo -pix_fmt bgr24 \
       "$work/movies/bars.avi"
printf '[SeamworkWnd]\nWidth=480\nHeight=400\nDOSPanel=170\n' > "$work/config/framestead/Seamwork.Ini"
export SPLICERY="$splicery"
timeout 120 xvfb-run -a -s "-screen 0 960x480x24" bash -euo pipefail -c '
  source "$E2E_COMMON"
  cd "$WORK/movies"
  "$SPLICERY" intro.avi bars.avi &
  app=$!
  main=$(windowNamed "^Splicery$")
  xdotool windowmove --sync "$main" 0 0
  xdotool windowfocus --sync "$main"
  # One item selected, one as a raised button.
  xdotool mousemove 300 140 click 1
  xdotool mousemove 950 470
  sleep 1
  import -window root -crop 480x400+0+0 "$OUT/splicery-main.png"
  kill "$app"
'

# Packreel: a movie with sound named on its command line, so that it comes up selected.
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=320x240:rate=25:duration=8" \
       -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=8" -ac 2 -c:v mjpeg -c:a pcm_s16le \
       "$work/movies/holiday.avi"
export PACKREEL="$packreel"
timeout 120 xvfb-run -a -s "-screen 0 960x480x24" bash -euo pipefail -c '
  source "$E2E_COMMON"
  cd "$WORK/movies"
  "$PACKREEL" holiday.avi &
  app=$!
  main=$(windowNamed "^Packreel$")
  xdotool windowmove --sync "$main" 0 0
  xdotool windowfocus --sync "$main"
  xdotool mousemove 950 470
  sleep 1
  import -window root -crop 278x400+0+0 "$OUT/packreel-main.png"
  kill "$app"
'
echo "screenshots in $out"
