#!/usr/bin/env bash
# Unpacks an Xorg server with the dummy video driver, and xrandr, into a folder of their own, for
# the tests that need two displays (tests/gui/support/two_displays.sh). Unpacked rather than
# installed: a full install of xserver-xorg-core drags in udev and systemd upgrades.
# Done once per machine: the tree is kept in /var/cache/vexilo/xorg-dummy (or, where that
# cannot be written, build/xorg-dummy) and reused while its stamp is there.
# Prints the tree's folder. Failing here does not fail the set-up: those tests then skip.
set -uo pipefail
cd "$(dirname "$0")/.."

pick_tree() {
  if [ -n "${VEXILO_XORG_TREE:-}" ]; then
    echo "$VEXILO_XORG_TREE"
  elif mkdir -p /var/cache/vexilo 2>/dev/null && [ -w /var/cache/vexilo ]; then
    echo /var/cache/vexilo/xorg-dummy
  else
    echo "$PWD/build/xorg-dummy"
  fi
}

tree="$(pick_tree)"
stamp="$tree/.unpacked"
if [ -f "$stamp" ] && [ -x "$tree/usr/lib/xorg/Xorg" ]; then
  echo "$tree"
  exit 0
fi

wanted=(xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils libxcvt0)
# Libraries those programs link that this machine lacks are unpacked beside them, and the
# libraries those need in turn.
missing_libs() {
  apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances "$@" \
    2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^lib/ {print $2}' | sort -u |
    while read -r lib; do
      dpkg-query -W -f='${Status}' "$lib" 2>/dev/null | grep -q "install ok installed" || echo "$lib"
    done
}
level=(xserver-xorg-core x11-xserver-utils)
for _ in 1 2 3; do
  mapfile -t level < <(missing_libs "${level[@]}")
  ((${#level[@]})) || break
  wanted+=("${level[@]}")
done
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | sort -u)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt's download user must be able to write here
download() { (cd "$work" && apt-get download -q "${wanted[@]}" >/dev/null 2>&1); }
if ! download; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q >/dev/null 2>&1
  if ! download; then
    echo "two displays: cannot download ${wanted[*]}; the two-display tests will skip" >&2
    exit 0
  fi
fi

rm -rf "$tree"
mkdir -p "$tree"
for deb in "$work"/*.deb; do dpkg -x "$deb" "$tree"; done
if [ -x "$tree/usr/lib/xorg/Xorg" ] && [ -f "$tree/usr/lib/xorg/modules/drivers/dummy_drv.so" ]; then
  touch "$stamp"
  echo "$tree"
else
  echo "two displays: the unpacked tree in $tree lacks Xorg or its dummy driver" >&2
fi
