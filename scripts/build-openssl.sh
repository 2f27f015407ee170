#!/usr/bin/env bash
# Cross-builds OpenSSL's libcrypto (static) for i686 and x86_64 MinGW from Debian's
# source package, once per version and target, into the deps cache outside the checkout.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deb_ver=$(sed -n 's/^set(ZIVO_OPENSSL_DEBIAN_VERSION "\(.*\)")/\1/p' "$top/cmake/deps.cmake")
up_ver=$(sed -n 's/^set(ZIVO_OPENSSL_VERSION "\(.*\)")/\1/p' "$top/cmake/deps.cmake")
cache=${ZIVO_DEPS_DIR:-$HOME/.cache/zivozaro-deps}

need=()
for target in i686 x86_64; do
  [ -f "$cache/openssl-$up_ver-$target/lib/libcrypto.a" ] || need+=("$target")
done
[ ${#need[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# apt-get source needs a deb-src entry for the same archive the machine installs from.
src_list=/etc/apt/sources.list.d/zivozaro-src.sources
if [ ! -f "$src_list" ]; then
  $SUDO tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  $SUDO apt-get update -qq
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zivo-openssl.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "setup: fetching openssl $deb_ver source"
if ! apt-get source --download-only -qq "openssl=$deb_ver" >/dev/null 2>&1; then
  echo "setup: openssl source $deb_ver cannot be downloaded; pin another version in cmake/deps.cmake" >&2
  exit 1
fi
dpkg-source --no-check -x openssl_*.dsc src >/dev/null

for target in "${need[@]}"; do
  case $target in
    i686) conf=mingw ;;
    x86_64) conf=mingw64 ;;
  esac
  echo "setup: building openssl $up_ver for $target"
  rm -rf "build-$target"
  cp -a src "build-$target"
  stage="$cache/openssl-$up_ver-$target.tmp"
  rm -rf "$stage"
  (
    cd "build-$target"
    CC=gcc-posix ./Configure "$conf" --cross-compile-prefix="$target-w64-mingw32-" \
      no-shared no-asm no-tests no-dso no-engine --prefix="$stage" --libdir=lib >/dev/null
    make -j"$(nproc)" build_libs >"$work/make-$target.log" 2>&1 || { tail -20 "$work/make-$target.log" >&2; exit 1; }
    make install_dev >/dev/null
  )
  rm -rf "$cache/openssl-$up_ver-$target"
  mv "$stage" "$cache/openssl-$up_ver-$target"
done
