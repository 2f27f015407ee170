#!/usr/bin/env python3
"""Checks that every program in a build tree has the expected PE format and needs
no MinGW runtime DLL: TREE=PE32 (i386, 0x14C) or TREE=PE32+ (x86-64, 0x8664)."""
import os
import struct
import sys

EXPECTED = {"PE32": (0x14C, 0x10B), "PE32+": (0x8664, 0x20B)}
RUNTIME_DLLS = ("libgcc", "libstdc++", "libwinpthread")


def imported_dlls(data, pe, magic):
    """Names in the import directory, so a dynamically linked runtime shows up."""
    opt = pe + 24
    nsect = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    dd = opt + (96 if magic == 0x10B else 112)
    import_rva = struct.unpack_from("<I", data, dd + 8)[0]
    sections = []
    for i in range(nsect):
        s = opt + opt_size + 40 * i
        vsize, va, rsize, rptr = struct.unpack_from("<IIII", data, s + 8)
        sections.append((va, max(vsize, rsize), rptr))

    def to_off(rva):
        for va, size, ptr in sections:
            if va <= rva < va + size:
                return rva - va + ptr
        return None

    names = []
    off = to_off(import_rva) if import_rva else None
    while off is not None:
        name_rva = struct.unpack_from("<I", data, off + 12)[0]
        if name_rva == 0:
            break
        noff = to_off(name_rva)
        names.append(data[noff:data.index(b"\0", noff)].decode("ascii", "replace"))
        off += 20
    return names


def check(path, kind):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"MZ":
        return "not an MZ image"
    pe = struct.unpack_from("<i", data, 60)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return "no PE signature"
    machine = struct.unpack_from("<H", data, pe + 4)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    want_machine, want_magic = EXPECTED[kind]
    if (machine, magic) != (want_machine, want_magic):
        return f"machine 0x{machine:X} magic 0x{magic:X}, expected {kind}"
    runtime = [d for d in imported_dlls(data, pe, magic) if d.lower().startswith(RUNTIME_DLLS)]
    if runtime:
        return "imports " + ", ".join(runtime)
    return None


def main(args):
    failures = 0
    for arg in args:
        tree, kind = arg.rsplit("=", 1)
        if not os.path.isdir(tree):
            print(f"{tree}: missing; build that preset first (cmake --build --preset ...)")
            failures += 1
            continue
        programs = []
        for root, dirs, files in os.walk(tree):
            # win32-made/: what the test build makes around the shipped programs (packages
            # of the shipped launcher, the release), checked with the shipped build.
            dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "win32-made")]
            programs += [os.path.join(root, f) for f in files if f.lower().endswith(".exe")]
        if not programs:
            print(f"{tree}: no programs built")
            failures += 1
        for path in sorted(programs):
            problem = check(path, kind)
            if problem:
                print(f"{path}: {problem}")
                failures += 1
        print(f"{tree}: {len(programs)} programs checked as {kind}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
