#!/usr/bin/env bash
# Builds the release twice, from two clones of the checkout's commit in folders of
# different names and depths, each cross-building OpenSSL into its own deps folder
# (ZIVO_DEPS_DIR), both signed with one key made here and without a time stamp;
# compares every output byte for byte and checks one release's contents
# (check_release.py), including that no build folder is named in any file, and
# inspects its programs as the built ones are (format, imports, versions).
# Usage: release_reproducible.sh CHECKOUT [KEEP_DIR]   (tests the committed HEAD, not
# edits); KEEP_DIR receives one release's output for the tests that run it.
set -euo pipefail
top=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zivo-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
commit=$(git -C "$top" rev-parse HEAD)
epoch=$(git -C "$top" log -1 --format=%ct)

openssl req -x509 -newkey rsa:3072 -nodes -sha256 -days 2 -keyout "$work/key.pem" \
  -out "$work/cert.pem" -subj "/CN=Zivozaro reproducibility test" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null

release() {  # release NAME CLONE
  local dir=$work/$1
  mkdir -p "$dir"
  git clone -q --no-checkout "$top" "$2"
  git -C "$2" checkout -q --detach "$commit"
  local start=$SECONDS
  if ! ZIVO_DEPS_DIR=$dir/deps SOURCE_DATE_EPOCH= "$2/scripts/release.sh" \
      --key "$work/key.pem" --cert "$work/cert.pem" --build-dir "$dir/build" "$dir/out" \
      >"$dir/log" 2>&1; then
    echo "release in $2 failed:"
    tail -30 "$dir/log"
    exit 1
  fi
  echo "release from $2: $((SECONDS - start)) s"
}
release first "$work/first/zivozaro"
release second "$work/second/a/longer/path/to/the/checkout"

cd "$work"
status=0
if ! diff <(cd first/out && find . -type f | sort) <(cd second/out && find . -type f | sort); then
  echo "the two releases hold different files"
  status=1
fi
while IFS= read -r f; do
  if ! cmp -s "first/out/$f" "second/out/$f"; then
    echo "differs: $f (first bytes: $(cmp -l "first/out/$f" "second/out/$f" 2>/dev/null | head -3 | tr '\n' ' '))"
    status=1
  fi
done < <(cd first/out && find . -type f | sort)
[ $status = 0 ] && echo "the two releases are byte-identical ($(cd first/out && find . -type f | wc -l) files)"

python3 "$here/check_release.py" first/out --epoch "$epoch" --ca "$work/cert.pem" \
  --pack first/build/host/tools/ostrel-pack/ostrel-pack \
  --forbid "$work" --forbid "$top" --forbid "$HOME/.cache" --forbid zivo-openssl. \
  --forbid zivo-msi. --forbid zivo-release. || status=1
# The shipped programs as stripped and signed pass the inspections of the built
# ones: PE32 without a runtime DLL, known-DLL imports only, the release's versions.
release_programs=(first/out/symbols/Ostrel.exe first/out/symbols/Vetrago.exe)
versions=$(sed -n 's/^set(ZIVO_\(FILE\|PRODUCT\)_VERSION \([0-9.]*\))$/\2/p' "$top/CMakeLists.txt")
python3 "$here/check_pe.py" first/out/symbols=PE32 || status=1
python3 "$here/check_imports.py" "${release_programs[@]}" || status=1
# shellcheck disable=SC2086
python3 "$here/check_version.py" $versions "${release_programs[@]}" || status=1
if [ -n "${2:-}" ]; then
  rm -rf "$2"
  mkdir -p "$(dirname "$2")"
  cp -r first/out "$2"
fi
exit $status
