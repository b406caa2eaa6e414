#!/usr/bin/env bash
# Runs a command on an X server of its own with two displays side by side, under openbox.
# Xvfb cannot do this (with +xinerama GTK still sees one display); Xorg's dummy driver can.
#
#   tests/gui/support/two_displays.sh [--layout <layout>] <command> [arguments...]
#
# Layouts (DUMMY0 is 1024x768, DUMMY1 800x600; the toolkit lists the primary first):
#   side-by-side (the default): DUMMY0 at 0,0, primary; DUMMY1 at 1024,0
#   second-primary:             the same places, DUMMY1 primary
#   smaller-left:               DUMMY1 at 0,0; DUMMY0 at 800,0, primary
#
# The command gets DISPLAY, VEXILO_DISPLAY_LAYOUT (the layout's name) and VEXILO_XRANDR: an xrandr that runs from the unpacked tree, for
# tests that change the layout (modes 1024x768, 800x600, 801x601 and 1022x766 are known to
# both outputs). Exit status: the command's, or 77 when the server cannot be had (CTest's
# SKIP_RETURN_CODE), with the reason on standard error. The tree comes from
# scripts/setup_two_displays.sh.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../../.." && pwd)"

skip() {
  echo "SKIPPED: no two-display X server: $*" >&2
  exit 77
}

usage() {
  echo "usage: $0 [--layout side-by-side|second-primary|smaller-left] <command> [arguments...]" >&2
  exit 2
}
layout=side-by-side
if [ "${1:-}" = --layout ]; then
  (($# >= 2)) || usage
  layout="$2"
  shift 2
fi
case "$layout" in
  side-by-side) placement=(--output DUMMY0 --mode 1024x768 --pos 0x0 --primary --output DUMMY1 --mode 800x600 --pos 1024x0) ;;
  second-primary) placement=(--output DUMMY0 --mode 1024x768 --pos 0x0 --output DUMMY1 --mode 800x600 --pos 1024x0 --primary) ;;
  smaller-left) placement=(--output DUMMY1 --mode 800x600 --pos 0x0 --output DUMMY0 --mode 1024x768 --pos 800x0 --primary) ;;
  *) usage ;;
esac
(($#)) || usage

tree=""
candidates=(/var/cache/vexilo/xorg-dummy "$source_dir/build/xorg-dummy")
[ -n "${VEXILO_XORG_TREE:-}" ] && candidates=("$VEXILO_XORG_TREE")
for candidate in "${candidates[@]}"; do
  if [ -f "$candidate/.unpacked" ]; then
    tree="$candidate"
    break
  fi
done
[ -n "$tree" ] || skip "no unpacked Xorg tree (run scripts/setup.sh or scripts/setup_two_displays.sh)"
command -v openbox >/dev/null || skip "openbox is not installed"
command -v xprop >/dev/null || skip "xprop is not installed"

work="$(mktemp -d)"
xorg_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  if [ -n "$xorg_pid" ]; then
    kill "$xorg_pid" 2>/dev/null
    wait "$xorg_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/xorg.conf" <<EOF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Files"
  ModulePath "$tree/usr/lib/xorg/modules"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
  EndSubSection
EndSection
EOF

libs="$tree/usr/lib/x86_64-linux-gnu"
cat >"$work/xrandr" <<EOF
#!/bin/sh
LD_LIBRARY_PATH="$libs" exec "$tree/usr/bin/xrandr" "\$@"
EOF
chmod +x "$work/xrandr"

# The server writes its display number to the file once it accepts clients.
LD_LIBRARY_PATH="$libs" "$tree/usr/lib/xorg/Xorg" -displayfd 3 -noreset +extension RANDR \
  -config "$work/xorg.conf" -logfile "$work/xorg.log" -novtswitch -sharevts -nolisten tcp \
  3>"$work/display" >/dev/null 2>"$work/xorg.err" &
xorg_pid=$!
for _ in $(seq 200); do
  grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break
  kill -0 "$xorg_pid" 2>/dev/null || break
  sleep 0.05
done
grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null ||
  skip "Xorg did not start: $(grep -h '(EE)' "$work/xorg.log" "$work/xorg.err" 2>/dev/null | head -3 | tr '\n' ' ')"
export DISPLAY=":$(cat "$work/display")"

xrandr="$work/xrandr"
"$xrandr" --newmode 801x601 40 801 840 968 1056 601 601 605 628 &&
  "$xrandr" --newmode 1022x766 65 1022 1048 1184 1344 766 771 777 806 &&
  for output in DUMMY0 DUMMY1; do
    for mode in 1024x768 800x600 801x601 1022x766; do "$xrandr" --addmode "$output" "$mode" || exit 1; done
  done &&
  "$xrandr" "${placement[@]}" ||
  skip "xrandr could not lay out the two displays"
[ "$("$xrandr" --listmonitors | head -1)" = "Monitors: 2" ] || skip "xrandr lists $("$xrandr" --listmonitors | head -1)"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm_pid" 2>/dev/null || break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || skip "openbox did not start"

export VEXILO_XRANDR="$xrandr" VEXILO_DISPLAY_LAYOUT="$layout"
"$@"
