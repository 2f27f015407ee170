#!/usr/bin/env python3
"""Fails when a program's import slot holds nothing to call.

A function bound at its first call (delay-loaded) is called through its import
slot, which holds the address of a small stub until that stub loads the library
and puts the function's address there. When the linker drops the stub (as the
i686 linker does for a stub only ever reached through its slot), the stub's symbol
becomes an absolute zero and the slot holds 0: the first call jumps to address 0.
A slot of an ordinary import holds the RVA of the function's name until the loader
binds it, also never 0. So every slot __imp_X in the image must hold a value.
Arguments: the nm to use (one that reads PE32 and PE32+), then the images, with
their symbols (before stripping)."""
import struct
import subprocess
import sys


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    image_base = (struct.unpack_from("<Q", data, pe + 48)[0] if magic == 0x20B
                  else struct.unpack_from("<I", data, pe + 52)[0])
    table = pe + 24 + optional_size
    result = []
    for i in range(count):
        _, vsize, rva, raw_size, raw_ptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        result.append((image_base + rva, max(vsize, raw_size), raw_ptr, raw_size))
    return result, (8 if magic == 0x20B else 4)


def slot_value(data, layout, width, address):
    for start, size, raw_ptr, raw_size in layout:
        if start <= address < start + size:
            offset = address - start
            if offset + width > raw_size:
                return 0  # in the section's uninitialised tail
            return int.from_bytes(data[raw_ptr + offset:raw_ptr + offset + width], "little")
    return None


def empty_slots(nm, image):
    listing = subprocess.run([nm, image], check=True, capture_output=True, text=True).stdout
    with open(image, "rb") as f:
        data = f.read()
    layout, width = sections(data)
    empty = []
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] == "I" and parts[2].startswith("__imp_"):
            if slot_value(data, layout, width, int(parts[0], 16)) == 0:
                empty.append(parts[2][len("__imp_"):])
    return sorted(empty)


def main(nm, images):
    failures = 0
    for image in images:
        empty = empty_slots(nm, image)
        if empty:
            failures += 1
            print(f"{image}: {len(empty)} import slots hold 0 (the first call would jump to address 0): "
                  + ", ".join(empty))
        else:
            print(f"{image}: every import slot holds a stub or a name")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
