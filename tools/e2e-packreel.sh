#!/usr/bin/env bash
# Packreel as a user meets it, in a virtual X server: started with a movie on its command line (it
# must come up with that movie selected), the second button pressed by its key (Alt+M, "merge with
# a wave file"), a wave file's name typed into the open dialog and a new name into the save dialog.
# The new movie must hold the source's video packets unchanged and the wave's sound, and the player
# must be started on it. Screenshots go to $E2E_SHOTS if set.
# Usage: tools/e2e-packreel.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: e2e-packreel.sh BUILD_DIR}
program=$(realpath "$build/src/packreel")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/e2e-common.sh"
e2e_setup "$work" "$program"
mkdir -p "$work/movies"
# A movie with its own sound, and a wave unlike it (another rate, stereo, longer).
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=96x72:rate=15:duration=2" \
       -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=2" -c:v mjpeg -c:a pcm_s16le "$work/movies/movie.avi"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=1.5" -ac 2 -c:a pcm_s16le \
       "$work/tone.wav"

# Every wait is bounded: a window that never comes fails the run instead of hanging it.
timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" bash -euo pipefail -c '
  source "$E2E_COMMON"
  cd "$E2E_WORK/movies"
  "$E2E_PROGRAM" movie.avi &
  app=$!
  main=$(windowNamed "^Packreel$")
  [ -n "$main" ] || { echo "Packreel did not show its window"; kill "$app"; exit 1; }
  xdotool windowfocus --sync "$main"
  sleep 0.5
  shot main
  xdotool key alt+m
  wave=$(windowNamed "^Choose the Wave File")
  [ -n "$wave" ] || { echo "Alt+M did not open the wave dialog"; kill "$app"; exit 1; }
  xdotool windowfocus --sync "$wave"
  shot wave-dialog
  xdotool key ctrl+a
  xdotool type --delay 10 "$E2E_WORK/tone.wav"
  xdotool key Return
  save=$(windowNamed "^Save New Compressed AVI As \.\.\.$")
  [ -n "$save" ] || { echo "no save dialog after the wave dialog"; kill "$app"; exit 1; }
  xdotool windowfocus --sync "$save"
  shot save-dialog
  xdotool key ctrl+a
  xdotool type --delay 10 "$E2E_WORK/scored.avi"
  xdotool key Return
  for _ in $(seq 150); do [ -s "$E2E_WORK/played.txt" ] && break; sleep 0.1; done
  shot saved
  kill -0 "$app" 2>/dev/null || { echo "Packreel ended during the save"; exit 1; }
  kill "$app"
  wait "$app" || true
'
fail() { echo "e2e-packreel: $*"; exit 1; }
new="$work/scored.avi"
[ -s "$new" ] || fail "no movie was written"
codecs=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$new" | tr '\n' ' ')
[ "$codecs" = "mjpeg pcm_s16le " ] || fail "the movie's streams are '$codecs', not Motion JPEG and 16-bit PCM"
rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels -of csv=p=0 "$new")
[ "$rate" = "44100,2" ] || fail "the sound is '$rate', not the wave's 44100 Hz stereo"
# The video packets as stored, one hash a packet, against the source's.
packets() { ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -c copy -f framemd5 - | grep -v '^#' | awk -F, '{print $NF}'; }
[ "$(packets "$new")" = "$(packets "$work/movies/movie.avi")" ] || fail "the video is not the source's, packet for packet"
[ "$(packets "$new" | wc -l)" = 30 ] || fail "the video does not have the source's 30 frames"
samples() { ffmpeg -nostdin -v error -i "$1" -map 0:a:0 -f s16le - | md5sum; }
[ "$(samples "$new")" = "$(samples "$work/tone.wav")" ] || fail "the sound is not the wave's, sample for sample"
grep -qx "$work/scored.avi" "$work/played.txt" || fail "the player was not started on the movie"
echo "e2e-packreel: passed"
