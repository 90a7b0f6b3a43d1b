#!/usr/bin/env bash
# Splicery as a user meets it, in a virtual X server: started with two movies on its command line,
# F8 pressed ("True color AVI"), a new name typed into the save dialog and Enter; the joined movie
# must appear with the sum of the sources' frames as 24-bit frames at the first run's 24 a second,
# the player must be started on it, and leaving through the Project menu must write Seamwork.Ini.
# Screenshots go to $E2E_SHOTS if set.
# Usage: tools/e2e-splicery.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: e2e-splicery.sh BUILD_DIR}
program=$(realpath "$build/src/splicery")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/e2e-common.sh"
e2e_setup "$work" "$program"
# Two sources unlike each other: compressed and uncompressed, two sizes, two rates.
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=96x72:rate=25" -frames:v 5 -c:v mjpeg "$work/a.avi"
ffmpeg -nostdin -v error -f lavfi -i "color=orange:s=64x48:rate=10" -frames:v 3 -c:v rawvideo -pix_fmt bgr24 \
       "$work/b.avi"

# Every wait is bounded: a window that never comes fails the run instead of hanging it.
timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" bash -euo pipefail -c '
  source "$E2E_COMMON"
  cd "$E2E_WORK"
  "$E2E_PROGRAM" a.avi b.avi &
  app=$!
  main=$(windowNamed "^Splicery$")
  [ -n "$main" ] || { echo "Splicery did not show its window"; kill "$app"; exit 1; }
  xdotool windowfocus --sync "$main"
  sleep 0.5
  shot main
  xdotool key F8
  dialog=$(windowNamed "^Make True Color AVI \.\.\.$")
  [ -n "$dialog" ] || { echo "F8 did not open the save dialog"; kill "$app"; exit 1; }
  xdotool windowfocus --sync "$dialog"
  shot save-dialog
  xdotool key ctrl+a
  xdotool type --delay 10 "$E2E_WORK/joined.avi"
  xdotool key Return
  for _ in $(seq 150); do [ -s "$E2E_WORK/played.txt" ] && break; sleep 0.1; done
  shot built
  xdotool windowfocus --sync "$main"
  xdotool key alt+p
  sleep 0.5
  xdotool key x
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then echo "Splicery did not close from its menu"; kill "$app"; exit 1; fi
  wait "$app"
'
fail() { echo "e2e-splicery: $*"; exit 1; }
[ -s "$work/joined.avi" ] || fail "no movie was written"
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt,width,height,nb_frames,r_frame_rate \
        -of csv=p=0 "$work/joined.avi")
[ "$probe" = "96,72,bgr24,24/1,8" ] || fail "the movie is '$probe', not eight 24-bit 96x72 frames at 24 a second"
decoded=$(ffmpeg -nostdin -v error -i "$work/joined.avi" -f framemd5 - | grep -vc '^#')
[ "$decoded" = 8 ] || fail "FFmpeg decoded $decoded frames, not 8"
grep -qx "$work/joined.avi" "$work/played.txt" || fail "the player was not started on the movie"
settings="$work/config/framestead/Seamwork.Ini"
[ -s "$settings" ] || fail "Seamwork.Ini was not written"
grep -q '^DOSPanel=' "$settings" || fail "Seamwork.Ini lacks the window's keys"
if grep -q '^FPS=' "$settings"; then fail "the frame rate was written, and must not be"; fi
echo "e2e-splicery: passed"
