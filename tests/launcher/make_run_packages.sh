#!/bin/sh
# Builds the packages the launcher run tests start: one payload packed by the native
# ostrel-pack, once unsigned and once signed with a throwaway self-signed
# certificate (osslsigncode, after building, so the signature lies behind the
# trailer). Arguments: ostrel-pack, Ostrel.exe, launch_probe.exe, output folder.
set -eu
pack=$1 launcher=$2 probe=$3 out=$4

for tool in "$pack" openssl osslsigncode; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "missing: $tool (scripts/setup.sh installs the tools; scripts/test.sh builds ostrel-pack natively)" >&2
    exit 1
  fi
done

rm -rf "$out"
mkdir -p "$out/payload"
cd "$out"
cp "$probe" payload/launch_probe.exe
# Like the delivered script: a single line without line end.
printf 'launch_probe.exe from-script "two words"' > payload/run.bat
printf '[Package]\r\nName=launcher test\r\n' > payload/setup.ini
yes 'Vantelo Zivozaro launcher test payload' | head -c 1500000 > payload/data.bin
: > payload/empty.txt
"$pack" build --launcher "$launcher" --out Zivo.exe \
  payload/run.bat payload/launch_probe.exe payload/setup.ini payload/data.bin payload/empty.txt

# The delivered script's two forms, the probe in the checker's place: the bare
# program (the earlier form) and the program with the launcher's arguments.
for form in bare args; do
  mkdir -p "$form"
  cp payload/launch_probe.exe payload/setup.ini "$form/"
done
printf 'launch_probe.exe' > bare/run.bat
printf 'launch_probe.exe %%*' > args/run.bat
for form in bare args; do
  "$pack" build --launcher "$launcher" --out "Zivo-$form.exe" "$form/run.bat" "$form/launch_probe.exe" "$form/setup.ini"
done

# Another package, as a user could put one in place of the running package: its
# script passes other arguments.
mkdir -p other
cp payload/launch_probe.exe payload/setup.ini other/
printf 'launch_probe.exe from-another-package' > other/run.bat
"$pack" build --launcher "$launcher" --out Zivo-other.exe other/run.bat other/launch_probe.exe other/setup.ini

# A package without its command script: the interpreter's complaint must reach the
# script's output file.
mkdir -p noscript
cp payload/setup.ini noscript/
"$pack" build --launcher "$launcher" --out Zivo-noscript.exe noscript/setup.ini

# The launcher with nothing appended, as a user may start Ostrel.exe itself.
cp "$launcher" Zivo-nothing-appended.exe

openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Zivozaro Test Signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout key.pem -out cert.pem 2>/dev/null
osslsigncode sign -certs cert.pem -key key.pem -n "Vantelo Zivozaro test" -h sha256 \
  -in Zivo.exe -out Zivo-signed.exe >/dev/null
# The signature must hold over the appended archive.
osslsigncode verify -CAfile cert.pem -in Zivo-signed.exe
