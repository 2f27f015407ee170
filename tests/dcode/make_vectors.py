#!/usr/bin/env python3
"""Writes the reference data of the deployment-value tests, made with Debian's
openssl command and never with the code under test:

  make_vectors.py --seed HEX [--layer-key HEX] --out FILE

Lines of FILE (hex fields):
  phrase PHRASE                    the pass phrase the seed deciphers to
  layerkey KEY                     the layer key of the build
  aes KEY PLAIN CIPHER             AES-128-ECB of PLAIN zero-padded to whole blocks
  envelope VALUE TEXT              `openssl enc -aes-256-cbc -md sha1 -salt -a -A` of
                                   the Base64 text of VALUE (TEXT as it is)
  unsalted VALUE TEXT              the same with -nosalt (no "Salted__" header)
  nonbase64 PLAIN TEXT             a salted envelope of PLAIN, which is no Base64 text"""
import argparse
import base64
import subprocess
import sys

PASS_KEY = b"Vantelo Remote Server"[:16]


def openssl(args, data):
    run = subprocess.run(["openssl"] + args, input=data, capture_output=True)
    if run.returncode != 0:
        sys.exit("openssl " + " ".join(args) + " failed: " + run.stderr.decode(errors="replace"))
    return run.stdout


def ecb(key, data, decrypt=False):
    return openssl(["enc", "-aes-128-ecb", "-nopad", "-K", key.hex()] + (["-d"] if decrypt else []), data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", required=True)
    parser.add_argument("--layer-key", default="")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    phrase = ecb(PASS_KEY, bytes.fromhex(args.seed), decrypt=True).split(b"\0")[0]
    name = PASS_KEY.ljust(16, b"\0")
    layer_key = bytes.fromhex(args.layer_key) if args.layer_key else name[5:] + name[:5]

    lines = ["phrase " + phrase.hex(), "layerkey " + layer_key.hex()]
    # 15 bytes and their zero, 16 and their zero, and a full layer.
    for plain in (b"fifteen bytes!!\0", b"sixteen bytes!!!\0", bytes(range(1, 129))):
        padded = plain.ljust((len(plain) + 15) // 16 * 16, b"\0")
        lines.append("aes %s %s %s" % (layer_key.hex(), plain.hex(), ecb(layer_key, padded).hex()))

    values = [b"secret value", "Grüße, 日本".encode("utf-8"), b"x" * 117, b"\x01\xfe\x7f"]
    for value in values:
        text = openssl(["enc", "-aes-256-cbc", "-md", "sha1", "-salt", "-a", "-A",
                        "-pass", "pass:" + phrase.decode("latin-1")],
                       base64.b64encode(value)).decode().strip()
        lines.append("envelope %s %s" % (value.hex(), text))
    text = openssl(["enc", "-aes-256-cbc", "-md", "sha1", "-nosalt", "-a", "-A",
                    "-pass", "pass:" + phrase.decode("latin-1")], base64.b64encode(values[0])).decode().strip()
    lines.append("unsalted %s %s" % (values[0].hex(), text))
    # What a wrong pass phrase gives when the padding happens to check out.
    plain = b"c2Vj\x01\xfe\x80cmV0"
    text = openssl(["enc", "-aes-256-cbc", "-md", "sha1", "-salt", "-a", "-A",
                    "-pass", "pass:" + phrase.decode("latin-1")], plain).decode().strip()
    lines.append("nonbase64 %s %s" % (plain.hex(), text))

    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
