#!/usr/bin/env bash
# Cross-builds OpenSSL's libcrypto (static) for i686 and x86_64 MinGW from Debian's
# source package, once per version, target and configuration, into the deps cache
# outside the checkout. Usage: scripts/build-openssl.sh [TARGET...] (default: both).
#
# Only what the bundle uses is built: the checker's AES-256-CBC, AES-128-ECB, SHA-1
# and EVP_BytesToKey, dcode's random numbers, and the ciphers and digests the tests
# look up by name. RSA cannot be configured out in OpenSSL 3.0; the providers'
# tables keep whatever else is built, so what is not needed is not built.
#
# The cache folder's name ends in a digest of this script, so a changed
# configuration never reuses an old build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deb_ver=$(sed -n 's/^set(ZIVO_OPENSSL_DEBIAN_VERSION "\(.*\)")/\1/p' "$top/cmake/deps.cmake")
up_ver=$(sed -n 's/^set(ZIVO_OPENSSL_VERSION "\(.*\)")/\1/p' "$top/cmake/deps.cmake")
cache=${ZIVO_DEPS_DIR:-$HOME/.cache/zivozaro-deps}
# cmake/windows.cmake computes the same name.
config=$(sha256sum "$top/scripts/build-openssl.sh" | cut -c1-12)
# The same knob as cmake --build's.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

options=(
  no-shared no-asm no-tests no-dso no-module no-engine no-legacy no-deprecated
  # Neither configuration file nor error strings nor source file names.
  no-autoload-config no-err no-filenames no-ui-console no-async no-secure-memory
  # Protocols: libcrypto alone is built.
  no-ssl no-tls no-dtls no-sock no-srp no-psk no-srtp no-nextprotoneg no-multiblock
  no-ocsp no-cms no-ts no-ct no-cmp no-comp no-rfc3779
  # Algorithms the bundle never uses.
  no-aria no-bf no-blake2 no-camellia no-cast no-chacha no-poly1305 no-des no-dh no-dsa
  no-ec no-gost no-idea no-md4 no-mdc2 no-rc2 no-rc4 no-rc5 no-rmd160 no-scrypt no-seed
  no-siphash no-siv no-ocb no-cmac no-sm2 no-sm3 no-sm4 no-whirlpool
)
# Built for size: the bundle enciphers a few hundred bytes. Each function and
# datum in its own section, so the linker drops what the programs never reach.
cflags=(-Os -ffunction-sections -fdata-sections)

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(i686 x86_64)
need=()
for target in "${targets[@]}"; do
  [ -f "$cache/openssl-$up_ver-$target-$config/lib/libcrypto.a" ] || need+=("$target")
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
# The library's "built on" text is the source package's date, not the build's.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l src/debian/changelog -STimestamp)
export SOURCE_DATE_EPOCH

for target in "${need[@]}"; do
  target_flags=()
  case $target in
    i686)
      conf=mingw
      # The shipped build: DWARF for the release's separate symbol file, with the
      # build folder mapped to a fixed name. The linker keeps every function that
      # an object's .eh_frame names, so C code that never unwinds carries none.
      target_flags=(-g "-ffile-prefix-map=$work/build-$target=openssl-$up_ver"
                    -fno-asynchronous-unwind-tables -fno-unwind-tables) ;;
    x86_64) conf=mingw64 ;;
    *) echo "setup: unknown OpenSSL target $target (i686 or x86_64)" >&2; exit 2 ;;
  esac
  echo "setup: building openssl $up_ver for $target"
  rm -rf "build-$target"
  cp -a src "build-$target"
  stage="$cache/openssl-$up_ver-$target-$config.tmp"
  rm -rf "$stage"
  (
    cd "build-$target"
    # The configuration and module folders are compiled in as text; loading from
    # them is off. A fixed text that names no build account or folder: where a
    # Windows OpenSSL installs, which only administrators can write to.
    CC=gcc-posix ./Configure "$conf" --cross-compile-prefix="$target-w64-mingw32-" \
      "${options[@]}" --prefix="C:/Program Files/OpenSSL" --openssldir=ssl --libdir=lib \
      "${cflags[@]}" "${target_flags[@]}" >/dev/null
    { make -j"$jobs" build_generated && make -j"$jobs" libcrypto.a; } \
      >"$work/make-$target.log" 2>&1 || { tail -20 "$work/make-$target.log" >&2; exit 1; }
    mkdir -p "$stage/lib" "$stage/include/openssl"
    cp libcrypto.a "$stage/lib/"
    cp include/openssl/*.h "$stage/include/openssl/"
  )
  rm -rf "$cache/openssl-$up_ver-$target-$config"
  mv "$stage" "$cache/openssl-$up_ver-$target-$config"
done
