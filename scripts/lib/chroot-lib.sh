# SPDX-License-Identifier: MIT
# Helper of scripts/deb-chroot.sh and scripts/deb-look.sh, sourced by both: a fresh Debian 12
# chroot under /var/tmp, its bind mounts undone and the tree removed when the script ends, and a
# command run in it with a clean environment.
# QV_CHROOT_MIRROR sets the mirror (default: the first deb.debian.org-style URI apt uses here).
chroot_mirror=${QV_CHROOT_MIRROR:-$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null |
  grep -v security | head -n 1)}
chroot_mirror=${chroot_mirror:-http://deb.debian.org/debian/}

step() { echo "== $*"; }

chroot_mounted=()
chroot_cleanup() {
  for m in "${chroot_mounted[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" || true; done
  [ -z "${chroot:-}" ] || rm -rf --one-file-system "$chroot"
}

# Makes the chroot: $1 the debootstrap variant, $2 its log; then the host folders given after it
# bound into it. Sets $chroot.
make_chroot() { # $1 variant, $2 log, $3.. host folders to bind
  local variant=$1 log=$2 m
  shift 2
  chroot=$(mktemp -d /var/tmp/quorvantel-chroot.XXXXXX)
  trap chroot_cleanup EXIT
  # The chroot's "/" is open to every user, as a system's root is (mktemp made it 0700): the
  # suites act as another user there, who would not even load the C library.
  chmod 755 "$chroot"
  step "debootstrap bookworm ($variant) from $chroot_mirror"
  debootstrap --variant="$variant" bookworm "$chroot" "$chroot_mirror" >"$log" 2>&1 ||
    { tail -20 "$log"; exit 1; }
  for m in "$@"; do
    mkdir -p "$chroot/$m"
    mount --bind "/$m" "$chroot/$m"
    chroot_mounted=("$chroot/$m" "${chroot_mounted[@]}")
  done
}

in_chroot() { chroot "$chroot" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
