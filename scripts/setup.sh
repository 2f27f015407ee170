#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test both programs.
# Idempotent: a second run only checks and returns. Arguments name the OpenSSL
# targets to cross-build (default: i686 and x86_64; the release needs only i686).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 fonts-wine xvfb xauth x11-apps netpbm
  wixl msitools osslsigncode openssl libssl-dev nsis locales googletest faketime
  cmake ninja-build make perl dpkg-dev python3
  time nlohmann-json3-dev
)

# The shipped programs are 32-bit: where the kernel runs 32-bit code, Wine's 32-bit
# loader runs them under WOW64 in the tests' 64-bit prefix. Asked of the kernel by a
# probe program, not guessed from names.
if ia32_reason=$("$here/ia32-check.sh" kernel); then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "setup: adding the i386 architecture (for wine32)"
    $SUDO dpkg --add-architecture i386
  fi
  packages+=(wine32:i386)
else
  # Where the kernel refuses 32-bit code, an emulated x86-64 machine runs them
  # (scripts/ia32-vm.sh; its parts are prepared below, into the deps cache).
  packages+=(qemu-system-x86)
  emulate=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# German and Russian string tables are tested under LANG=de_DE.UTF-8 and
# ru_RU.UTF-8; Wine needs the host locale to exist.
for loc in de_DE ru_RU; do
  if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8$"; then
    echo "setup: generating $loc.UTF-8"
    $SUDO sed -i "s/^# *$loc.UTF-8 UTF-8/$loc.UTF-8 UTF-8/" /etc/locale.gen
    grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen || echo "$loc.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
done

"$here/build-openssl.sh" "$@"

if [ -n "${emulate:-}" ]; then
  if "$here/ia32-vm.sh" prepare; then
    echo "setup: $ia32_reason; the shipped 32-bit programs run in an emulated x86-64 machine"
  else
    echo "setup: $ia32_reason, and the emulated x86-64 machine could not be prepared; the tests of the shipped 32-bit programs will be skipped"
  fi
fi
