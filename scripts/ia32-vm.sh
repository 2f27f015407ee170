#!/usr/bin/env bash
# Runs one command in an emulated x86-64 machine whose kernel runs 32-bit code, for
# hosts whose own kernel refuses it (IA-32 emulation off): there the shipped 32-bit
# programs run under Wine's WOW64 as they would on a host that allows it.
#
#   scripts/ia32-vm.sh check                 prints why the machine cannot run here
#                                            (exit 1), or nothing (exit 0)
#   scripts/ia32-vm.sh prepare               builds the machine's cache once
#   scripts/ia32-vm.sh run [OPTIONS] -- COMMAND [ARG...]
#       --timeout SECONDS   end the machine after this long (default 6 hours; 124)
#       --share DIR         DIR read-write at the same path (repeatable); everything
#                           else is the host's root file system seen read-only with
#                           a throwaway layer on top, so the checkout is at the same
#                           path and a run changes nothing on the host
#   Exit code: the command's; 124 on time-out, 125 when the machine could not run it.
#
# The machine: QEMU (KVM where /dev/kvm can be used, software emulation otherwise)
# booting Debian's own amd64 kernel and a small busybox initramfs that mounts the
# host's root over 9p (read-only), Debian's wine32:i386 packages unpacked into a
# layer of their own, and a tmpfs on top. Its parts are fetched once with apt-get
# into a private apt state (the host's package database and architectures stay as
# they are) and kept in the deps cache, in a folder named by a digest of this script
# and the host's Wine version: a changed recipe or a Wine upgrade builds afresh.
# Variables: ZIVO_DEPS_DIR (cache), ZIVO_VM_CPUS, ZIVO_VM_MEMORY (MiB).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache_root=${ZIVO_DEPS_DIR:-$HOME/.cache/zivozaro-deps}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

die() { echo "ia32-vm: $*" >&2; exit 125; }

# Kernel modules for 9p over virtio and the overlay, in load order.
modules=(virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci
         netfs fscache 9pnet 9pnet_virtio 9p overlay)

wine_version() { dpkg-query -W -f='${Version}' wine64 2>/dev/null; }

cache_dir() {
  local ver digest
  ver=$(wine_version)
  # What makes the cache: the recipe (prepare and the module list) and Wine's
  # version. The init and the run's options are made anew on each run.
  digest=$( { declare -f prepare; echo "${modules[*]}" "$ver"; } | sha256sum | cut -c1-12)
  echo "$cache_root/ia32-vm-$digest"
}

# Prints what is missing for a run, one line; nothing when all is there.
missing() {
  [ "$(uname -m)" = x86_64 ] || { echo "the emulated machine is made for x86-64 hosts, not $(uname -m)"; return; }
  command -v qemu-system-x86_64 >/dev/null || { echo "qemu-system-x86_64 is not installed (package qemu-system-x86; scripts/setup.sh installs it)"; return; }
  [ -n "$(wine_version)" ] || { echo "wine64 is not installed (scripts/setup.sh installs it)"; return; }
  [ -f "$(cache_dir)/ready" ] || { echo "the machine is not prepared ($(cache_dir) is missing; scripts/ia32-vm.sh prepare makes it)"; return; }
}

prepare() {
  local dir work ver kver kpkg
  command -v qemu-system-x86_64 >/dev/null || die "qemu-system-x86_64 is not installed (package qemu-system-x86)"
  ver=$(wine_version)
  [ -n "$ver" ] || die "wine64 is not installed: the 32-bit layer must match its version"
  dir=$(cache_dir)
  [ -f "$dir/ready" ] && return 0
  mkdir -p "$cache_root" || die "cannot create $cache_root"
  exec 8>"$cache_root/ia32-vm.lock"
  flock 8
  [ -f "$dir/ready" ] && return 0
  work=$(mktemp -d "$cache_root/ia32-vm.XXXXXX") || die "cannot create a folder in $cache_root"
  trap 'rm -rf "$work"' EXIT
  echo "ia32-vm: preparing the emulated machine in $dir (once; about 2 minutes)"

  # A private apt state that knows i386: the host's lists, status and architectures
  # stay untouched, and the empty status makes apt fetch the whole closure.
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache" "$work/debs/partial" "$work/boot"
  : >"$work/apt/status"
  local apt=(apt-get -qq -o Dir::State::Lists="$work/apt/lists" -o Dir::State::status="$work/apt/status"
             -o Dir::Cache="$work/apt/cache" -o Dir::Cache::archives="$work/debs"
             -o APT::Architecture=amd64 -o APT::Architectures::=amd64 -o APT::Architectures::=i386
             -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  $SUDO "${apt[@]}" update || die "apt-get update (private state) failed"
  kpkg=$(apt-cache -o Dir::State::Lists="$work/apt/lists" -o Dir::State::status="$work/apt/status" \
           -o Dir::Cache="$work/apt/cache" depends linux-image-amd64 2>/dev/null |
         sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -n1)
  [ -n "$kpkg" ] || die "cannot tell which kernel package linux-image-amd64 stands for"
  (cd "$work/boot" && $SUDO "${apt[@]}" download "$kpkg" busybox-static) || die "downloading $kpkg and busybox-static failed"
  # wine32 must be the host's wine64 version: the two halves load each other's files.
  $SUDO "${apt[@]}" install --download-only -y "wine32:i386=$ver" >/dev/null ||
    die "downloading wine32:i386 $ver failed (is the host's wine64 $ver still in the archive? apt-get install wine64 upgrades it)"

  # The 32-bit layer: every i386 package unpacked, no maintainer scripts run.
  local deb
  mkdir -p "$work/layer"
  for deb in "$work"/debs/*_i386.deb; do
    dpkg-deb -x "$deb" "$work/layer" || die "unpacking $(basename "$deb") failed"
  done
  # On a merged-/usr host a real /lib or /bin in an upper layer would hide the
  # host's links (and every program with them): move them under /usr.
  local d
  for d in lib bin sbin lib32 libx32; do
    if [ -d "$work/layer/$d" ] && [ ! -L "$work/layer/$d" ]; then
      mkdir -p "$work/layer/usr/$d"
      cp -a "$work/layer/$d/." "$work/layer/usr/$d/" && rm -rf "${work:?}/layer/$d"
    fi
  done
  # What libwine:i386's install script would write: zlib1.dll of libz-mingw-w64
  # marked as a Wine builtin. Without it 32-bit user32.dll does not load.
  local zin=/usr/i686-w64-mingw32/lib/zlib1.dll zout="$work/layer/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
  [ -f "$zin" ] || zin="$work/layer/usr/i686-w64-mingw32/lib/zlib1.dll"
  [ -f "$zin" ] || die "zlib1.dll of libz-mingw-w64 not found"
  { head -c 64 "$zin"; printf 'Wine builtin DLL'; printf '\0%.0s' $(seq 16); tail -c +97 "$zin"; } >"$zout"
  [ -x "$work/layer/usr/lib/wine/wine" ] || die "the 32-bit layer has no /usr/lib/wine/wine"

  # The kernel and an initramfs with busybox, the modules and our init.
  dpkg-deb -x "$work"/boot/linux-image-*.deb "$work/kernel" || die "unpacking the kernel failed"
  dpkg-deb -x "$work"/boot/busybox-static_*.deb "$work/bb" || die "unpacking busybox-static failed"
  kver=$(ls "$work/kernel/lib/modules")
  mkdir -p "$work/initrd/bin" "$work/initrd/modules"
  cp "$work/bb/bin/busybox" "$work/initrd/bin/busybox"
  local m f
  for m in "${modules[@]}"; do
    f=$(find "$work/kernel/lib/modules/$kver" -name "$m.ko" | head -n1)
    [ -n "$f" ] && cp "$f" "$work/initrd/modules/"
  done

  mkdir -p "$work/out"
  mv "$work/layer" "$work/out/layer"
  mv "$work/initrd" "$work/out/initrd"
  cp "$work/kernel/boot/vmlinuz-$kver" "$work/out/vmlinuz"
  printf 'kernel %s\nwine32 %s\nlayer packages %s\n' "$kver" "$ver" "$(ls "$work"/debs/*_i386.deb | wc -l)" >"$work/out/ready"
  rm -rf "$dir"
  mv "$work/out" "$dir" || die "cannot move the machine into $dir"
  rm -rf "$work"
  trap - EXIT
  # A machine of an earlier recipe or Wine version is never used again (1.1 GB).
  local old
  for old in "$cache_root"/ia32-vm-*; do
    [ "$old" = "$dir" ] || [ ! -f "$old/ready" ] || rm -rf "$old"
  done
  echo "ia32-vm: prepared ($(tr '\n' ' ' <"$dir/ready"))"
}

# The initramfs's init (the layer is a share of its own: overlayfs refuses a lower
# layer inside another one): assembles the root (host root read-only, 32-bit layer,
# tmpfs on top), mounts the shares at their host paths, runs the command file of
# the exchange share in that root and powers off. Any failure ends the machine.
init_script() {
  cat <<'INIT'
#!/bin/busybox sh
/bin/busybox mkdir -p /proc /sys /dev /lower /layer /rw /newroot /xchg /usr/bin /sbin /usr/sbin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
fail() { echo "ia32-vm guest: $*" >/dev/ttyS0; poweroff -f; }
for m in $(cat /modules/order); do
  [ -f /modules/$m.ko ] && insmod /modules/$m.ko
done
opts=trans=virtio,version=9p2000.L,msize=262144
mount -t 9p -o $opts,cache=loose,ro hostroot /lower || fail "cannot mount the host's root"
mount -t 9p -o $opts,cache=loose,ro layer /layer || fail "cannot mount the 32-bit layer"
mount -t 9p -o $opts xchg /xchg || fail "cannot mount the exchange folder"
. /xchg/machine.conf
mount -t tmpfs -o mode=755 rw /rw || fail "no tmpfs"
mkdir -p /rw/upper /rw/work
mount -t overlay overlay -o lowerdir=/layer:/lower,upperdir=/rw/upper,workdir=/rw/work /newroot ||
  fail "cannot assemble the root"
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts -o newinstance,ptmxmode=0666 devpts /newroot/dev/pts
mount -t tmpfs shm /newroot/dev/shm
mount -t tmpfs -o mode=1777 tmp /newroot/tmp
mount -t tmpfs -o mode=755 run /newroot/run
mkdir -p /newroot$ZIVO_VM_XCHG
mount --bind /xchg /newroot$ZIVO_VM_XCHG
i=0
while [ $i -lt ${ZIVO_VM_SHARES:-0} ]; do
  eval "p=\$ZIVO_VM_SHARE_$i"
  mkdir -p "/newroot$p"
  mount -t 9p -o $opts share$i "/newroot$p" || fail "cannot mount $p"
  i=$((i + 1))
done
hostname "$(cat /newroot/etc/hostname 2>/dev/null || echo ia32-vm)"
# The command's output goes to the second serial line, which is the host's
# standard output; the kernel's console is the first, kept in a file.
chroot /newroot /bin/bash "$ZIVO_VM_XCHG/guest.sh" </dev/null >/dev/ttyS1 2>&1
sync
poweroff -f
INIT
}

run() {
  local timeout=21600 shares=()
  while [ $# -gt 0 ]; do
    case $1 in
      --timeout) timeout=$2; shift 2 ;;
      --share) shares+=("$(cd "$2" 2>/dev/null && pwd)") || die "no folder $2"; shift 2 ;;
      --) shift; break ;;
      *) die "unknown option $1 (usage: ia32-vm.sh run [--timeout S] [--share DIR] -- COMMAND...)" ;;
    esac
  done
  [ $# -gt 0 ] || die "no command given"
  local why
  why=$(missing)
  [ -z "$why" ] || die "$why"
  local dir cpus mem accel cpu
  dir=$(cache_dir)
  cpus=${ZIVO_VM_CPUS:-$(nproc)}
  local total_mib=$(( $(awk '/^MemTotal:/ {print $2}' /proc/meminfo) / 1024 ))
  mem=${ZIVO_VM_MEMORY:-$(( total_mib / 2 < 8192 ? total_mib / 2 : 8192 ))}
  if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
    accel=kvm cpu=host
  else
    # qemu64 plus what Wine's and the test programs' code uses; "-cpu max" made
    # the guest kernel oops as soon as Wine started.
    accel=tcg,thread=multi cpu=qemu64,+ssse3,+sse4.1,+sse4.2,+popcnt,+cx16
  fi

  # The exchange folder is made in TMPDIR and mounted at its path inside, so the
  # command finds its TMPDIR there too (the machine's /tmp is its own).
  local xchg
  xchg=$(mktemp -d "${TMPDIR:-/tmp}/ia32-vm.XXXXXX") || die "cannot create an exchange folder"
  # The initramfs: the cached busybox and modules with this script's init.
  mkdir -p "$xchg/initrd"
  cp -a "$dir/initrd/." "$xchg/initrd/" && echo "${modules[*]}" >"$xchg/initrd/modules/order" &&
    init_script >"$xchg/initrd/init" && chmod 755 "$xchg/initrd/init" &&
    (cd "$xchg/initrd" && find . | ./bin/busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$xchg/initrd.gz" ||
    { rm -rf "$xchg"; die "making the initramfs failed"; }
  rm -rf "$xchg/initrd"
  local qpid=""
  cleanup() {
    [ -n "$qpid" ] && kill -9 "$qpid" 2>/dev/null && wait "$qpid" 2>/dev/null
    rm -rf "$xchg"
  }
  trap 'cleanup; exit 130' INT
  trap 'cleanup; exit 143' TERM HUP
  trap cleanup EXIT

  {
    echo "ZIVO_VM_XCHG='$xchg'"
    echo "ZIVO_VM_SHARES=${#shares[@]}"
    local i
    for i in "${!shares[@]}"; do echo "ZIVO_VM_SHARE_$i='${shares[$i]}'"; done
  } >"$xchg/machine.conf"
  # The command runs with this environment and folder; the display, the terminal
  # multiplexer and the session bus of the host mean nothing inside.
  {
    echo '#!/bin/bash'
    export -p | grep -v -E '^declare -x (DISPLAY|XAUTHORITY|WAYLAND_DISPLAY|DBUS_SESSION_BUS_ADDRESS|SSH_[A-Z_]*|TMUX[A-Z_]*|OLDPWD|PWD|SHLVL|_)='
    echo "export ZIVO_VM=1 ZIVO_VM_ACCEL=${accel%%,*}"
    printf 'cd %q || exit 125\n' "$PWD"
    # No output processing on the serial line: lines end in \n, as on the host.
    echo 'stty -F /dev/ttyS1 -opost -echo 2>/dev/null'
    printf '%q ' "$@"
    echo
    echo "echo \$? >'$xchg/rc'"
  } >"$xchg/guest.sh"

  local virtfs=(-virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap"
                -virtfs "local,path=$dir/layer,mount_tag=layer,security_model=none,readonly=on,multidevs=remap"
                -virtfs "local,path=$xchg,mount_tag=xchg,security_model=none,multidevs=remap")
  for i in "${!shares[@]}"; do
    virtfs+=(-virtfs "local,path=${shares[$i]},mount_tag=share$i,security_model=none,multidevs=remap")
  done
  qemu-system-x86_64 -nodefaults -no-user-config -display none -no-reboot \
    -serial "file:$xchg/console.log" -serial stdio \
    -accel "$accel" -cpu "$cpu" -smp "$cpus" -m "$mem" -nic none \
    -kernel "$dir/vmlinuz" -initrd "$xchg/initrd.gz" \
    -append "console=ttyS0 loglevel=4 panic=-1 rdinit=/init" \
    "${virtfs[@]}" </dev/null &
  qpid=$!
  local start=$SECONDS
  while kill -0 "$qpid" 2>/dev/null; do
    if [ $((SECONDS - start)) -ge "$timeout" ]; then
      echo "ia32-vm: the command ran longer than $timeout s; the machine is ended" >&2
      cleanup
      qpid=""
      exit 124
    fi
    sleep 1
  done
  wait "$qpid"
  local qrc=$?
  qpid=""
  if [ ! -s "$xchg/rc" ]; then
    echo "ia32-vm: the machine stopped (QEMU exit $qrc) without the command's exit code; its console:" >&2
    tail -n 20 "$xchg/console.log" >&2
    exit 125
  fi
  exit "$(cat "$xchg/rc")"
}

case ${1:-} in
  check) why=$(missing); [ -z "$why" ] || { echo "$why"; exit 1; } ;;
  prepare) prepare ;;
  run) shift; run "$@" ;;
  *) echo "usage: ia32-vm.sh check | prepare | run [--timeout S] [--share DIR] -- COMMAND [ARG...]" >&2; exit 2 ;;
esac
