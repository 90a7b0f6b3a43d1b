# Shared by the Xvfb runs of the three programs (sourced, not run): the run's folders and fake
# player, and the helpers the driven session uses inside the virtual X server.

# e2e_setup WORK PROGRAM: settings and runtime folders in WORK, a "default player" that records
# what it was asked to open in WORK/played.txt, and the environment the session below reads.
e2e_setup() {
  local work=$1
  mkdir -p "$work/config" "$work/runtime" "$work/bin"
  chmod 700 "$work/runtime"
  printf '#!/bin/sh\necho "$1" >> "%s/played.txt"\n' "$work" > "$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  # A real X server: not the offscreen platform the window tests use.
  unset QT_QPA_PLATFORM
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" PATH="$work/bin:$PATH"
  export E2E_WORK="$work" E2E_PROGRAM=$2 E2E_SHOTS="${E2E_SHOTS:-}"
  E2E_COMMON=$(realpath "${BASH_SOURCE[0]}")
  export E2E_COMMON
}

# Inside the session: a screenshot named $1 when $E2E_SHOTS is set.
shot() { [ -n "$E2E_SHOTS" ] && import -window root "$E2E_SHOTS/$1.png" || true; }

# Inside the session: the first visible window whose name matches $1, waited for up to 30 s;
# nothing when none comes. Polled rather than "search --sync": a window that closes while the
# search walks the tree (a dialog going as the next comes) makes one search fail with BadWindow.
windowNamed() {
  local found
  for _ in $(seq 300); do
    found=$({ xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | head -1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
}
