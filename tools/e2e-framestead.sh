#!/usr/bin/env bash
# Framestead as a user meets it, in a virtual X server: started with three images on its command
# line, the Add Images browser and the JPEG encoding window opened from their menus, F7 pressed,
# a new name typed into the save dialog and Enter, the compression dialog confirmed with Enter
# (full frames); the movie must appear with three 8-bit frames at the settings' frame rate, the
# player must be started on it; its frames imported back through "Get images from an AVI" and F7
# again must make a movie of six; the save-all window opens and closes with Escape; the capture
# tool comes up; and leaving through the Project menu must write the settings file with every
# window's section. Screenshots go to $E2E_SHOTS if set.
# Usage: tools/e2e-framestead.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: e2e-framestead.sh BUILD_DIR}
program=$(realpath "$build/src/framestead")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/e2e-common.sh"
e2e_setup "$work" "$program"
mkdir -p "$work/config/framestead"
for colour in red green blue; do
  ffmpeg -nostdin -v error -f lavfi -i "color=$colour:s=64x48" -frames:v 1 -pix_fmt bgr24 "$work/$colour.bmp"
done
printf '[Application]\nFPS=12\nSpawn=1\n[AVI]\nCompress=1\n' > "$work/config/framestead/Frmstead.ini"

# Every wait is bounded: a window that never comes fails the run instead of hanging it.
timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" bash -euo pipefail -c '
  source "$E2E_COMMON"
  # F7 in the main window, the name $1 (in the work folder) typed into the save dialog, the
  # compression dialog confirmed with Enter, and the player waited for; with $2, screenshots of
  # both dialogs.
  makeWithF7() {
    local dialog compression
    xdotool windowfocus --sync "$main"
    xdotool key F7
    dialog=$(windowNamed "^Make AVI \.\.\.$")
    [ -n "$dialog" ] || { echo "F7 did not open the save dialog for $1"; kill "$app"; exit 1; }
    xdotool windowfocus --sync "$dialog"
    [ -z "${2:-}" ] || shot save-dialog
    xdotool key ctrl+a
    xdotool type --delay 10 "$E2E_WORK/$1"
    xdotool key Return
    compression=$(windowNamed "^Video Compression$")
    [ -n "$compression" ] || { echo "the compression dialog did not open for $1"; kill "$app"; exit 1; }
    xdotool windowfocus --sync "$compression"
    [ -z "${2:-}" ] || shot compression-dialog
    xdotool key Return
    for _ in $(seq 100); do grep -q "$1" "$E2E_WORK/played.txt" 2>/dev/null && break; sleep 0.1; done
  }
  "$E2E_PROGRAM" "$E2E_WORK/red.bmp" "$E2E_WORK/green.bmp" "$E2E_WORK/blue.bmp" &
  app=$!
  main=$(windowNamed "^Framestead$")
  [ -n "$main" ] || { echo "Framestead did not show its window"; exit 1; }
  xdotool windowfocus --sync "$main"
  shot main
  # Project > Add Images ..., then Options > JPEG Encoding ...: each window comes up.
  xdotool key alt+p
  sleep 0.3
  xdotool key Down Return
  browser=$(windowNamed "^Add Images \.\.\.$")
  [ -n "$browser" ] || { echo "Add Images ... did not open the browser"; kill "$app"; exit 1; }
  xdotool windowfocus --sync "$main"
  xdotool key alt+o
  sleep 0.3
  xdotool key Down Return
  encoding=$(windowNamed "^JPEG Encoding$")
  [ -n "$encoding" ] || { echo "JPEG Encoding ... did not open its window"; kill "$app"; exit 1; }
  shot tool-windows
  makeWithF7 movie.avi shots
  shot built
  # Project > Get images from an AVI ...: the movie just made comes back as three more images,
  # and F7 makes a second movie of all six.
  xdotool windowfocus --sync "$main"
  xdotool key alt+p
  sleep 0.3
  xdotool key g
  opener=$(windowNamed "^ Import Images \.\.\.$")
  [ -n "$opener" ] || { echo "Get images from an AVI ... did not open its dialog"; kill "$app"; exit 1; }
  xdotool windowfocus --sync "$opener"
  xdotool key ctrl+a
  xdotool type --delay 10 "$E2E_WORK/movie.avi"
  xdotool key Return
  sleep 1
  shot imported
  makeWithF7 again.avi
  # Project > Save or Save a Copy all images ...: its window comes up, and closes again.
  xdotool windowfocus --sync "$main"
  xdotool key alt+p
  sleep 0.3
  xdotool key Down Down Down Down Down Return
  saveall=$(windowNamed "^SaveAllWnd$")
  [ -n "$saveall" ] || { echo "Save or Save a Copy all images ... did not open its window"; kill "$app"; exit 1; }
  shot save-all
  xdotool windowfocus --sync "$saveall"
  xdotool key Escape
  for _ in $(seq 50); do xdotool search --onlyvisible --name "^SaveAllWnd$" >/dev/null 2>&1 || break; sleep 0.1; done
  if xdotool search --onlyvisible --name "^SaveAllWnd$" >/dev/null 2>&1; then
    echo "Escape did not close the save-all window"; kill "$app"; exit 1
  fi
  # Tools > Capture an image from another window: the capture tool comes up; it is left open
  # for the main window to close with itself.
  xdotool windowfocus --sync "$main"
  xdotool key alt+t
  sleep 0.3
  xdotool key Return
  capture=$(windowNamed "^Capture$")
  [ -n "$capture" ] || { echo "Capture an image from another window did not show the capture tool"; kill "$app"; exit 1; }
  shot capture
  xdotool windowfocus --sync "$main"
  xdotool key alt+p
  sleep 0.5
  xdotool key x
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then echo "Framestead did not close from its menu"; kill "$app"; exit 1; fi
  wait "$app"
'
fail() { echo "e2e-framestead: $*"; exit 1; }
[ -s "$work/movie.avi" ] || fail "no movie was written"
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt,nb_frames,r_frame_rate -of csv=p=0 \
        "$work/movie.avi")
[ "$probe" = "pal8,12/1,3" ] || fail "the movie is '$probe', not three 8-bit frames at 12 a second"
grep -qx "$work/movie.avi" "$work/played.txt" || fail "the player was not started on the movie"
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$work/again.avi" 2>/dev/null) ||
  fail "the second movie, after the import, was not written"
[ "$probe" = "6" ] || fail "the second movie has '$probe' frames, not the six of the list after the import"
settings="$work/config/framestead/Frmstead.ini"
grep -q '^LastFileName=.*again.avi$' "$settings" || fail "the settings were not written"
for section in AddWnd JCOptWnd SaveAll Capture; do
  grep -q "^\[$section\]" "$settings" || fail "the $section window did not write its section"
done
echo "e2e-framestead: passed"
