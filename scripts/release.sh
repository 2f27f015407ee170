#!/usr/bin/env bash
# Builds a release: the shipped (win32) programs, reproducibly and stripped, with
# their symbols beside them; the checker signed; the package built around it and
# signed; SHA-256 sums. See "Releases" in README.md.
#
# Usage: scripts/release.sh [OPTIONS] OUT_DIR
#   --key FILE         private key (PEM) of the code-signing certificate
#   --cert FILE        its certificate with the chain (PEM)
#   --pass-file FILE   the key's pass phrase, when it has one
#   --timestamp URL    RFC 3161 time-stamp server; without one the signing time is
#                      SOURCE_DATE_EPOCH
#   --payload DIR      the package's files besides the checker: setup.msi, run.bat,
#                      setup.ini, uninst.iss and any others (default: the stand-in
#                      payload built from this tree, which is not a product)
#   --seed-file FILE   the checker's DCODE_SEED_HEX (64 hexadecimal digits; default:
#                      the demonstration seed of cmake/dcode.cmake)
#   --name NAME        the package's file name (default VanteloZivozaro-<version>.exe)
#   --build-dir DIR    where to build (default: a temporary folder, removed after)
# Without --key and --cert, everything is signed with a throwaway key made for this
# run (its certificate is written to OUT_DIR/test-signing-cert.pem), for CI and for
# a first try; such a release is not for shipping.
#
# SOURCE_DATE_EPOCH (default: the time of the checked-out commit) is the programs'
# PE time stamp and, without a time-stamp server, the signing time: the same commit
# gives the same bytes in any folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

usage() {  # usage [STATUS]: help on stdout for 0, on stderr otherwise
  if [ "${1:-2}" = 0 ]; then
    sed -n '6,25s/^# \{0,1\}//p' "$0"
  else
    sed -n '6,25s/^# \{0,1\}//p' "$0" >&2
  fi
  exit "${1:-2}"
}
key="" cert="" pass_file="" timestamp="" payload="" seed_file="" name="" build=""
out=""
while [ $# -gt 0 ]; do
  case $1 in
    --key|--cert|--pass-file|--timestamp|--payload|--seed-file|--name|--build-dir)
      [ $# -ge 2 ] || usage
      case $1 in
        --key) key=$2 ;; --cert) cert=$2 ;; --pass-file) pass_file=$2 ;;
        --timestamp) timestamp=$2 ;; --payload) payload=$2 ;; --seed-file) seed_file=$2 ;;
        --name) name=$2 ;; --build-dir) build=$2 ;;
      esac
      shift 2 ;;
    -h|--help) usage 0 ;;
    -*) echo "release: unknown option $1" >&2; usage ;;
    *) [ -z "$out" ] || usage; out=$1; shift ;;
  esac
done
[ -n "$out" ] || usage
if [ -n "$key$cert" ] && { [ -z "$key" ] || [ -z "$cert" ]; }; then
  echo "release: --key and --cert go together" >&2
  exit 2
fi
for f in "$key" "$cert" "$pass_file" "$seed_file"; do
  [ -z "$f" ] || [ -f "$f" ] || { echo "release: $f: no such file" >&2; exit 2; }
done
if [ -n "$payload" ] && [ ! -d "$payload" ]; then
  echo "release: $payload: no such folder" >&2
  exit 2
fi
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then
  echo "release: $out is not empty" >&2
  exit 2
fi
case $name in */*)
  echo "release: --name $name: a file name, not a path (the package goes into OUT_DIR)" >&2
  exit 2 ;;
esac

# Paths as given, from the caller's folder; cmake --preset needs the checkout's.
absolute() { case $1 in /*|'') printf '%s' "$1" ;; *) printf '%s' "$PWD/$1" ;; esac; }
key=$(absolute "$key") cert=$(absolute "$cert") pass_file=$(absolute "$pass_file")
payload=$(absolute "$payload") seed_file=$(absolute "$seed_file") build=$(absolute "$build")
out=$(absolute "$out")

work=$(mktemp -d "${TMPDIR:-/tmp}/zivo-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/payload
mkdir "$stage"

# Everything given is checked before the first build, which takes minutes: a
# payload or seed that cannot be used ends the run now, not after the builds.
# The payload is copied into the private staging folder first, and the copies are
# what is checked and packed: a name in the payload folder, which others may be
# able to write, is looked up once. cp -RP follows no link (a link is copied as a
# link, and a file swapped for one before cp opens it is not opened) and copies a
# FIFO or device as what it is, without reading from it.
# One staged entry: a plain file, and not a checker of its own; named as in the payload.
check_payload_entry() {
  if [ ! -f "$1" ] || [ -L "$1" ]; then
    echo "release: $payload/${1##*/}: the payload holds plain files only" >&2
    exit 1
  fi
  if [ "${1##*/}" = Vetrago.exe ]; then
    echo "release: $payload holds a Vetrago.exe; the release packs the checker it builds" >&2
    exit 1
  fi
}
if [ -n "$payload" ]; then
  if ! cp -RP -- "$payload/." "$stage/"; then
    echo "release: $payload: cannot copy the payload" >&2
    exit 1
  fi
  while IFS= read -r -d '' f; do
    check_payload_entry "$f"
  done < <(find "$stage" -mindepth 1 -maxdepth 1 -print0)
  for f in setup.msi run.bat setup.ini uninst.iss; do
    if [ ! -f "$stage/$f" ]; then
      echo "release: the payload lacks $f" >&2
      exit 1
    fi
  done
fi
if [ -n "$seed_file" ]; then
  seed_hex=$(tr -d ' \t\r\n' <"$seed_file")
  # The check cmake/dcode.cmake makes when the build is configured.
  if ! [[ $seed_hex =~ ^[0-9A-Fa-f]{64}$ ]]; then
    echo "release: $seed_file: DCODE_SEED_HEX must be 64 hexadecimal digits" >&2
    exit 2
  fi
fi
cd "$top"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null) || {
    echo "release: not a git checkout; set SOURCE_DATE_EPOCH" >&2
    exit 2
  }
fi
export SOURCE_DATE_EPOCH
export LC_ALL=C TZ=UTC

# The signing key and certificate, which osslsigncode uses only after the builds:
# read with openssl before them (on a fresh machine once setup.sh has installed it).
signing_checked=0
check_signing() {
  signing_checked=1
  [ -n "$key" ] || return 0
  # An empty pass phrase rather than a prompt when none is given.
  local passin=(-passin pass:)
  [ -z "$pass_file" ] || passin=(-passin "file:$pass_file")
  if ! openssl pkey -in "$key" -noout "${passin[@]}" </dev/null >/dev/null 2>&1; then
    echo "release: $key: not a private key openssl can read (PEM; with --pass-file when it has a pass phrase)" >&2
    exit 2
  fi
  if ! openssl x509 -in "$cert" -noout </dev/null >/dev/null 2>&1; then
    echo "release: $cert: holds no PEM certificate" >&2
    exit 2
  fi
}
if command -v openssl >/dev/null; then check_signing; fi

# The release needs the i686 libcrypto only.
"$top/scripts/setup.sh" i686
[ $signing_checked = 1 ] || check_signing

mkdir -p "$out"
out=$(cd "$out" && pwd)
[ -n "$build" ] || build=$work/build
mkdir -p "$build"
build=$(cd "$build" && pwd)

seed_args=()
if [ -n "$seed_file" ]; then
  seed_args=(-DDCODE_SEED_HEX="$seed_hex")
else
  # The default, also in a build folder that had another seed.
  seed_args=(-UDCODE_SEED_HEX)
  echo "release: the checker carries the demonstration seed (cmake/dcode.cmake); a product sets --seed-file"
fi

# The shipped programs; with the stand-in payload also its MSI, whose stand-in
# product programs are built by the test tree.
standin=OFF
[ -n "$payload" ] || standin=ON
cmake --preset win32 -B "$build/win32" -DZIVO_SEPARATE_SYMBOLS=ON -DZIVO_BUILD_TESTS=$standin \
  "${seed_args[@]}" >/dev/null
targets=(Ostrel Vetrago)
[ $standin = OFF ] || targets+=(tests/products/streamer-3.4.6.msi)
cmake --build "$build/win32" --target "${targets[@]}"
# The package builder, for this machine.
cmake --preset host -B "$build/host" -DZIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build/host" --target ostrel-pack
pack=$build/host/tools/ostrel-pack/ostrel-pack

# Signing.
if [ -z "$key" ]; then
  key=$work/test-key.pem cert=$out/test-signing-cert.pem
  openssl req -x509 -newkey rsa:3072 -nodes -sha256 -days 30 -keyout "$key" -out "$cert" \
    -subj "/CN=Zivozaro throwaway test signing key" -addext "extendedKeyUsage=codeSigning" \
    2>/dev/null
  test_key=1
else
  test_key=0
fi
sign() {  # sign IN OUT
  local args=(-certs "$cert" -key "$key" -n "Vantelo Zivozaro" -h sha256)
  [ -z "$pass_file" ] || args+=(-readpass "$pass_file")
  if [ -n "$timestamp" ]; then
    args+=(-ts "$timestamp")
  else
    args+=(-time "$SOURCE_DATE_EPOCH")
  fi
  osslsigncode sign "${args[@]}" -in "$1" -out "$2" >/dev/null
}

# The checker is signed before it is packed: it is unpacked and run elevated.
symbols=$out/symbols
mkdir -p "$symbols"
sign "$build/win32/checker/Vetrago.exe" "$symbols/Vetrago.exe"
# The launcher is packed unsigned (ostrel-pack refuses a signed one); the package is signed.
cp "$build/win32/launcher/Ostrel.exe" "$symbols/Ostrel.exe"
for program in launcher/Ostrel checker/Vetrago; do
  cp "$build/win32/$program.pdb" "$build/win32/$program.debug" "$symbols/"
done

# The payload, in the delivered order: setup.msi, run.bat, setup.ini, Vetrago.exe,
# uninst.iss, then any other files by name. A given payload is staged already.
if [ -z "$payload" ]; then
  echo "release: payload: the stand-in release payload built from this tree (stand-in setup.msi"
  echo "         from tests/products/streamer.wxs, tests/checker/fixtures/setup.ini and uninst.iss)"
  cp "$build/win32/tests/products/streamer-3.4.6.msi" "$stage/setup.msi"
  # The delivered script: the checker with the launcher's switches (/S), no line end.
  printf 'Vetrago.exe %%*' >"$stage/run.bat"
  cp "$top/tests/checker/fixtures/setup.ini" "$top/tests/checker/fixtures/uninst.iss" "$stage/"
fi
cp "$symbols/Vetrago.exe" "$stage/"
entries=()
for f in setup.msi run.bat setup.ini Vetrago.exe uninst.iss; do
  if [ ! -f "$stage/$f" ]; then
    echo "release: the payload lacks $f" >&2
    exit 1
  fi
  entries+=("$stage/$f")
done
while IFS= read -r f; do
  case $f in setup.msi|run.bat|setup.ini|Vetrago.exe|uninst.iss) ;; *) entries+=("$stage/$f") ;; esac
done < <(ls -A "$stage" | sort)

if [ -z "$name" ]; then
  version=$(sed -n 's/^set(ZIVO_PRODUCT_VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$top/CMakeLists.txt")
  name=VanteloZivozaro-$version.exe
fi
"$pack" build --launcher "$symbols/Ostrel.exe" --out "$work/package.exe" "${entries[@]}" >/dev/null
sign "$work/package.exe" "$out/$name"
"$pack" verify "$out/$name" >/dev/null

(cd "$out" && sha256sum "$name" symbols/* >SHA256SUMS)

echo "release: $out/$name"
echo "release: symbols and the packed programs in $out/symbols; sums in $out/SHA256SUMS"
echo "release: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
if [ -n "$timestamp" ]; then
  echo "release: signed with time stamps from $timestamp"
else
  echo "release: signed without a time stamp (signing time $SOURCE_DATE_EPOCH)"
fi
if [ $test_key = 1 ]; then
  echo "release: SIGNED WITH A THROWAWAY TEST KEY, NOT FOR SHIPPING (certificate: $cert)"
fi
