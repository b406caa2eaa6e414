#!/usr/bin/env bash
# Takes the README's screenshots from the real program: a copy of the program folder started
# from another working folder under a virtual X server with a window manager (openbox), its
# web requests going to the loopback demo site (build/tests/demo_site) as http_proxy. Each shot
# is a small PNG under docs/.
#
#   bash scripts/screenshots.sh [shot...]      shots: main slideshow collage (default: all three)
#
# main       the main window in its start state, a keyword typed      docs/main-window.png
# slideshow  the main window while the slideshow shows the pictures    docs/slideshow.png
# collage    the collage window on monitor 1, a few pastes in          docs/collage-window.png
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
shots=("$@")
((${#shots[@]})) || shots=(main slideshow collage)

program_folder="$root/build/vexilo"
site="$root/build/tests/demo_site"
for need in "$program_folder/vexilo" "$site"; do
  [ -x "$need" ] || { echo "screenshots: $need is missing; run bash scripts/build.sh first" >&2; exit 1; }
done
for tool in Xvfb openbox xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing; run bash scripts/setup.sh" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/vexilo-shots.XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The X server picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "screenshots: the X server did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

"$site" >"$work/site.out" 2>"$work/site.log" &
pids+=($!)
for _ in $(seq 100); do grep -q '^port ' "$work/site.out" && break; sleep 0.05; done
port="$(awk '/^port /{print $2}' "$work/site.out")"
[ -n "$port" ] || { echo "screenshots: the demo site did not start" >&2; exit 1; }

# A copy, so that the session's files stay out of the build; started from elsewhere.
cp -a "$program_folder" "$work/program"
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && exec env http_proxy="http://127.0.0.1:$port" no_proxy= "$work/program/vexilo") \
  >"$work/program.out" 2>&1 &
pids+=($!)

# The first visible window whose title starts with the words given; its id.
wait_for_window() {
  local title="$1" id=""
  for _ in $(seq 200); do
    id="$(xdotool search --onlyvisible --name "^$title" 2>/dev/null | head -n1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  echo "screenshots: no window \"$title\" appeared" >&2
  return 1
}
main_window="$(wait_for_window "Vexilo v")"

# Controls are placed at fixed positions in main.xrc, on a panel below the menu bar.
menu_bar_height=25
click_control() { # x y inside the panel
  xdotool mousemove --window "$main_window" "$1" "$(($2 + menu_bar_height))" click 1
}

# The window with its frame, made small: a palette of 256 colours, no metadata.
shoot() { # window file
  sleep 1 # let the last change paint
  import -window "$1" -frame "$work/shot.png"
  mkdir -p "$root/docs"
  convert "$work/shot.png" -strip -colors 256 "PNG8:$root/docs/$2"
  echo "screenshots: docs/$2 ($(stat -c %s "$root/docs/$2") bytes)"
}

searched=no
search_images() {
  [ "$searched" = yes ] && return
  click_control 630 63 # googleSearchterm
  xdotool type --delay 30 "circles"
  click_control 600 107 # googleGo
  searched=yes
}

for shot in "${shots[@]}"; do
  case "$shot" in
    main)
      [ "$searched" = no ] || { echo "screenshots: take main first" >&2; exit 1; }
      click_control 630 63
      xdotool type --delay 30 "circles"
      shoot "$main_window" main-window.png
      xdotool key --delay 30 ctrl+a BackSpace
      ;;
    slideshow)
      search_images
      # Some pictures downloaded and shown.
      for _ in $(seq 200); do
        [ "$(find "$work/program/pics" -name '*.jpg' | wc -l)" -ge 5 ] && break
        sleep 0.05
      done
      sleep 3
      shoot "$main_window" slideshow.png
      ;;
    collage)
      search_images
      for _ in $(seq 200); do [ -f "$work/program/collage.jpg" ] && break; sleep 0.05; done
      sleep 5                   # a few pastes more
      click_control 680 37      # collageMon1
      collage_window="$(wait_for_window "Vexilo collage")"
      shoot "$collage_window" collage-window.png
      xdotool keydown Escape sleep 0.3 keyup Escape
      ;;
    *)
      echo "screenshots: unknown shot $shot (main, slideshow, collage)" >&2
      exit 2
      ;;
  esac
done
