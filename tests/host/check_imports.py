#!/usr/bin/env python3
"""Reads the import tables of the shipped 32-bit programs. The launcher runs elevated
from download folders, the checker from the unpacked working folder: every library
either imports at load time must be one the system maps from its own folder whatever
lies beside the program (a known DLL), since the loader resolves imports before the
program can restrict the search order. Any other import of either fails the check.
Arguments: Ostrel.exe Vetrago.exe"""
import struct
import sys

from check_pe import imported_dlls

# Known DLLs on every Windows the programs support (Vista to 10), plus ntdll, which
# the system maps into every process before anything else.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "gdi32.dll", "imagehlp.dll", "imm32.dll",
    "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll",
    "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "wldap32.dll", "ws2_32.dll", "ntdll.dll",
}


def imports_of(path):
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<i", data, 60)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    return imported_dlls(data, pe, magic)


def main(launcher, checker):
    failures = 0
    for role, path in (("launcher", launcher), ("checker", checker)):
        dlls = imports_of(path)
        others = sorted(d for d in dlls if d.lower() not in KNOWN_DLLS)
        print(f"{role} {path} imports: {', '.join(dlls)}")
        if others:
            print(f"{role}: not known DLLs (loaded from the program's folder first): {', '.join(others)}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
