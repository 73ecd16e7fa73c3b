#!/usr/bin/env bash
# Builds the programs and starts the desktop program on the bundled sample
# project. Without a display it runs the program for a few seconds under a
# virtual X server, saves a screenshot of the window and prints its path.
# Then it shows the command-line program on the same project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build

sample=build/samples/university.rap
gui=./build/src/app/zelqa

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$gui" "$sample"
else
  echo "No display: running zelqa for a few seconds under a virtual X server (Xvfb)."
  work=$(mktemp -d)
  cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
  }
  trap cleanup EXIT
  # -displayfd picks a free display and writes its number once the server is up.
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    # A window mapped while the manager starts may be left unmapped: wait until it runs.
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
  fi
  # A run of its own: no hand-over to another instance, no change to the user's file associations.
  XDG_DATA_HOME="$work/data" ZELQA_INSTANCE_NAME="$work/instance.socket" "$gui" "$sample" >/dev/null 2>&1 &
  app=$!
  sleep 5
  mkdir -p build/screenshots
  shot=build/screenshots/main-window.png
  import -window root -display "$DISPLAY" "$shot"
  echo "Screenshot of the window: $(pwd)/$shot"
fi

echo
echo "The command-line program on the same project:"
echo "  ./build/src/cli/zelqa-cli run $sample samples/queries/join.raq"
./build/src/cli/zelqa-cli run "$sample" samples/queries/join.raq
