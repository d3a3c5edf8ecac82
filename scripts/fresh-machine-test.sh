#!/usr/bin/env bash
# Runs ./test.sh the way a new user would: in a new, minimal Debian 12 root that has only what the
# project's own scripts install, on a clean clone of the committed work. Run as root.
# Usage: scripts/fresh-machine-test.sh [ctest arguments...]
# Exit code: ./test.sh's own, or non-zero when the root cannot be made.
# When this machine refuses to make the root (no root rights, mounts or bootstrap refused), the
# reason is written to the file named by FRESH_MACHINE_REFUSED, if set, so a caller can test
# another way. That file is outside the root and written only here: no exit code of the run
# inside (xvfb-run's 3, say) can pass for a refusal.
# FRESH_MACHINE_SUMMARY, if set, names a folder that receives ./test.sh's stage counts
# (build/summary) from inside the root, whether the run passed or not.
set -euo pipefail
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${FRESH_MACHINE_DIR:-/var/tmp/charview-fresh}
root=$work/root
cannot() {
  echo "fresh-machine-test: cannot make a fresh Debian root here: $*" >&2
  if [ -n "${FRESH_MACHINE_REFUSED:-}" ]; then echo "$*" >"$FRESH_MACHINE_REFUSED"; fi
  exit 3
}

[ "$(id -u)" = 0 ] || cannot "it needs root"
# Everything below runs in a mount namespace of its own, so no mount outlives the script or
# reaches the host's own /dev, /proc or /sys, whatever way the script ends.
if [ -z "${FRESH_MACHINE_NAMESPACE:-}" ]; then
  unshare --mount --propagation private true 2>/dev/null || cannot "mount namespaces are refused"
  FRESH_MACHINE_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

cleanup() {
  for m in tmp dev/shm dev sys proc; do
    if mountpoint -q "$root/$m" 2>/dev/null; then umount -l "$root/$m" || true; fi
  done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
mkdir -p "$work"
cleanup

# The bare base root is cached between runs (apt only, from the mirror this machine's apt uses);
# the project's packages never are, so each run installs them as a new machine would.
if [ ! -s "$work/base.tar" ]; then
  if ! command -v mmdebstrap >/dev/null; then
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap; } \
      >"$work/install.log" 2>&1 || cannot "mmdebstrap could not be installed (see $work/install.log)"
  fi
  sources=
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list; do
    [ -s "$f" ] && { sources=$f; break; }
  done
  [ -n "$sources" ] || cannot "this machine has no apt sources to bootstrap from"
  echo "fresh-machine-test: making the base Debian 12 root (once; log: $work/bootstrap.log)"
  mmdebstrap --variant=apt bookworm "$work/base.part.tar" "$sources" >"$work/bootstrap.log" 2>&1 \
    || cannot "the bootstrap failed (see $work/bootstrap.log)"
  mv "$work/base.part.tar" "$work/base.tar"
fi

mkdir -p "$root"
tar -C "$root" -xf "$work/base.tar"
cp /etc/resolv.conf /etc/hosts "$root/etc/"
for m in proc dev sys; do mount --bind "/$m" "$root/$m" || cannot "bind mounts are refused"; done
mount -t tmpfs tmpfs "$root/dev/shm" || cannot "tmpfs mounts are refused"
mount -t tmpfs tmpfs "$root/tmp" || cannot "tmpfs mounts are refused"

# Committed work only, as CI sees it.
git clone -q --no-hardlinks "$project" "$root/root/project"
echo "fresh-machine-test: ./test.sh in a new Debian 12 root, from commit $(git -C "$project" rev-parse --short HEAD)"
set +e
chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" \
  /bin/bash -c 'cd /root/project && ./test.sh "$@"' test.sh "$@"
status=$?
set -e
echo "fresh-machine-test: ./test.sh exited with $status"
if [ -n "${FRESH_MACHINE_SUMMARY:-}" ] && [ -d "$root/root/project/build/summary" ]; then
  mkdir -p "$FRESH_MACHINE_SUMMARY"
  cp -r "$root/root/project/build/summary/." "$FRESH_MACHINE_SUMMARY/"
fi
exit "$status"
