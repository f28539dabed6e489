#!/usr/bin/env bash
# Sets up, builds and runs Kelvo's virtual screen, kvscreen: in a window when a display is
# there, else into PNG files in the directory this command was started from. Night mode is
# switched on as it starts; with a display the control panel, kelvo2, opens beside it.
# Only what runs is set up and built: the two programs and the filter they load by name,
# no tests and no benchmarks.
set -euo pipefail
started_in=$(pwd)
cd "$(dirname "$0")/.."
bin=$(pwd)/build/release/bin
bash scripts/setup.sh --run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target kvscreen kelvo2 KELVO023
cd "$started_in"
if [[ -z "${DISPLAY:-}" ]]; then
  exec "$bin/kvscreen" --night on "$@"
fi

# The windows named kvscreen on the display, one id a line.
screen_windows() { xdotool search --onlyvisible --name '^kvscreen$' 2>/dev/null || true; }

# Moves the panel's first window to x=$2, y=$3 when it opened left of there: the first-run
# notice, which centres itself on the display and so over the screen. The panel is $1.
notice_beside_screen() {
  local panel=$1 left=$2 top=$3 window x
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$panel" 2>/dev/null | head -n 1) || true
    if [[ -n "$window" ]]; then
      x=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | sed -n 's/^X=//p') || true
      ((${x:-left} >= left)) || xdotool windowmove "$window" "$left" "$top" 2>/dev/null || true
      return
    fi
    sleep 0.1
  done
}

# Waits for the new kvscreen window (one not in $1, the ones there before) and becomes the
# panel, placed to its right with their top edges level; where the display has no room
# there, at the display's right edge. Without xdotool, or when no window comes, the panel
# places itself.
panel_beside_screen() {
  local before=$1 window="" x y width height
  if command -v xdotool >/dev/null; then
    local windows tries
    for tries in $(seq 100); do
      windows=$(screen_windows)
      window=$(comm -13 <(sort <<<"$before") <(sort <<<"$windows") | tail -n 1)
      # The server may give a new window the id of one just closed: after two seconds
      # any kvscreen window will do, the topmost, which is the one mapped last.
      ((tries > 20)) && [[ -z "$window" ]] && window=$(tail -n 1 <<<"$windows")
      [[ -n "$window" ]] && break
      sleep 0.1
    done
  fi
  local place=()
  if [[ -n "$window" ]] &&
     read -r x y width height < <(xdotool getwindowgeometry --shell "$window" | awk -F= '
       { v[$1] = $2 } END { if (v["WIDTH"] != "") print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'); then
    # Clear of the screen window's frame; the panel is a little over 400 pixels wide.
    local left=$((x + width + 16))
    if ((left + 420 <= $(xdotool getdisplaygeometry | cut -d' ' -f1))); then
      # Qt places the panel's main window there before it shows it. This process becomes
      # the panel, so its id is the panel's; the helper is left to init, not to the panel.
      place=(-qwindowgeometry "+$left+$y")
      local panel=$BASHPID
      (notice_beside_screen "$panel" "$left" "$y" &)
    else
      place=(-qwindowgeometry "-0+$y")
    fi
  fi
  exec "$bin/kelvo2" "${place[@]}"
}

# With a display, the control panel runs beside the virtual screen: what it changes shows
# on the screen's next redraw. It ends with the screen, and never starts when kvscreen
# only writes files or prints its help.
panel_beside_screen "$(screen_windows)" &
panel=$!
trap 'kill "$panel" 2>/dev/null || true' EXIT
"$bin/kvscreen" --night on "$@"
