#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed package as a user of a minimal Debian 12 meets it: installs the .deb with apt in a
# fresh minimal chroot (debootstrap, minbase variant: only what the package pulls in, without its
# recommendations), runs the program there on an Xvfb display of the host (the display's socket
# bound into the chroot, so that no X server, window manager or other X package enters it),
# opens the main window, the open dialog and the destination dialog and takes their pictures,
# then asks fontconfig in the chroot which faces the program's font names come out as. Needs
# root, a Debian mirror and some minutes; not part of scripts/test.sh.
# Usage: sudo bash scripts/deb-look.sh [package (default: built by scripts/package.sh)] [output folder (default: out/deb-look)]
# QV_CHROOT_MIRROR sets the mirror (see scripts/lib/chroot-lib.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "deb-look.sh needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "missing debootstrap (apt-get install debootstrap)" >&2; exit 1; }
deb=${1:-}
out=$(mkdir -p "${2:-$root/out/deb-look}" && cd "${2:-$root/out/deb-look}" && pwd)
if [ -z "$deb" ]; then
  deb=$(bash "$root/scripts/package.sh" "$out" | tail -n 1)
fi
[ -f "$deb" ] || { echo "no package $deb" >&2; exit 1; }
# shellcheck source=scripts/lib/chroot-lib.sh
. "$root/scripts/lib/chroot-lib.sh"
make_chroot minbase "$out/debootstrap.log" proc dev tmp/.X11-unix
before=$(in_chroot dpkg-query -W -f '${Package}\n' | wc -l)

step "apt-get install $(basename "$deb") (no recommendations)"
cp "$deb" "$chroot/tmp/quorvantel.deb"
in_chroot apt-get update -q >"$out/apt.log" 2>&1
in_chroot apt-get install -y -q --no-install-recommends /tmp/quorvantel.deb >>"$out/apt.log" 2>&1 ||
  { tail -20 "$out/apt.log"; exit 1; }
after=$(in_chroot dpkg-query -W -f '${Package}\n' | wc -l)
echo "packages: $before after debootstrap, $after with the package and what it pulls in"
in_chroot dpkg-query -W -f '${Package}\n' | grep -E '^fonts-|^x11|^xserver|^xvfb|^openbox' |
  tr '\n' ' ' | sed 's/^/fonts and X packages in the chroot: /; s/$/\n/'

# A folder of pictures to pick from, and the launcher the picture-taking script starts.
mkdir -p "$chroot/root/Photos/Trip to the sea" "$chroot/root/Photos/Copies"
for n in 0001 0002 0003; do printf 'picture %s\n' "$n" >"$chroot/root/Photos/IMG_$n.jpg"; done
launcher=$out/start-in-chroot.sh
cat >"$launcher" <<SH
#!/usr/bin/env bash
exec chroot '$chroot' env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="\$DISPLAY" \
  QT_QPA_PLATFORM=xcb sh -c 'cd /root/Photos && exec quorvantel'
SH
chmod +x "$launcher"

step "the program in the chroot on a private Xvfb display of the host"
for tool in xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/deps.sh)" >&2; exit 1; }
done
rm -f "$out"/look-*.png "$out/failure-deb-look-shots.png"
QV_BIN=$launcher QV_SHOTS=$out bash "$root/scripts/lib/x-session.sh" --wm openbox \
  --wm-log "$out/wm-deb-look-shots.log" -- bash "$root/scripts/lib/deb-look-shots.sh"

step "the faces fontconfig gives in the chroot"
# fc-match comes with fontconfig, which the package does not need: added only now, after the
# pictures, it changes no face the program found.
in_chroot apt-get install -y -q --no-install-recommends fontconfig >>"$out/apt.log" 2>&1
{
  for family in sans-serif "Sans Serif" "MS Sans Serif" "DejaVu Sans" "Liberation Sans"; do
    printf '%-16s -> %s\n' "$family" "$(in_chroot fc-match "$family")"
  done
  echo "installed faces:"
  in_chroot fc-list : family style | sort
} | tee "$out/fonts.txt"
if in_chroot fc-match -f '%{spacing}\n' sans-serif | grep -qx 100; then
  echo "FAIL: sans-serif is a monospaced face in the chroot" >&2
  exit 1
fi
echo "pictures: $out/look-main.png $out/look-open.png $out/look-destination.png"
