#!/usr/bin/env python3
"""Checks a release folder written by scripts/release.sh:

  check_release.py OUT --epoch N --ca CERT.pem --pack OSTREL_PACK [--forbid TEXT]...

- SHA256SUMS holds every file and each sum is right;
- the programs (symbols/Ostrel.exe, symbols/Vetrago.exe) and the package carry no
  symbols and no DWARF, and their PE time stamp is N;
- each program's debug directory names its PDB with a GUID and age the PDB has, and
  the PDB holds public symbols (wWinMain); the package's launcher image names
  Ostrel.pdb with the same GUID, so a minidump of a package run finds it;
- each program names its DWARF file (.gnu_debuglink) with that file's CRC, and the
  file holds the DWARF;
- each program keeps its manifest, which asks for administrator rights;
- the checker and the package are signed and verify against CA, the launcher is not;
- the package holds the delivered entries in order, its checker the signed one;
- no file of the release (nor the package's entries) holds a forbidden text (build
  folders), as bytes or as UTF-16LE.
Prints one line per problem and exits 1 if there is any."""
import argparse
import hashlib
import importlib.util
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "pdb_map", os.path.join(HERE, "..", "..", "scripts", "pdb_map.py"))
pdb_map = importlib.util.module_from_spec(spec)
spec.loader.exec_module(pdb_map)
sys.path.insert(0, HERE)
from check_version import first_resource  # noqa: E402

RT_MANIFEST = 24

PROGRAMS = ("Ostrel", "Vetrago")
ENTRIES = ["setup.msi", "run.bat", "setup.ini", "Vetrago.exe", "uninst.iss"]
problems = []


def problem(text):
    problems.append(text)
    print(text)


class Pe:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        _machine, nsect, self.time, self.symtab, self.nsyms, opt_size = struct.unpack_from(
            "<HHIIIH", d, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        dirs = opt + (96 if magic == 0x10B else 112)
        self.cert = struct.unpack_from("<II", d, dirs + 8 * 4)
        self.debug_dir = struct.unpack_from("<II", d, dirs + 8 * 6)
        strings = self.symtab + 18 * self.nsyms
        self.sections = {}
        for i in range(nsect):
            s = opt + opt_size + 40 * i
            name = d[s:s + 8].rstrip(b"\0").decode("ascii", "replace")
            if name.startswith("/") and self.symtab:
                at = strings + int(name[1:])
                name = d[at:d.index(b"\0", at)].decode("ascii", "replace")
            vsize, va, rsize, rptr = struct.unpack_from("<IIII", d, s + 8)
            self.sections[name] = (va, vsize, rptr, rsize)

    def at_rva(self, rva):
        for va, vsize, rptr, rsize in self.sections.values():
            if va <= rva < va + max(vsize, rsize):
                return rva - va + rptr
        return None

    def section(self, name):
        va, vsize, rptr, rsize = self.sections[name]
        return self.data[rptr:rptr + min(vsize, rsize) if vsize else rsize]

    def codeview(self):
        """(GUID bytes, age, PDB name) of the CodeView entry of the debug directory."""
        rva, size = self.debug_dir
        at = self.at_rva(rva) if rva else None
        for i in range(size // 28 if at is not None else 0):
            kind, data_size, _rva, pointer = struct.unpack_from("<IIII", self.data, at + 28 * i + 12)
            record = self.data[pointer:pointer + data_size]
            if kind == 2 and record[:4] == b"RSDS":
                age = struct.unpack_from("<I", record, 20)[0]
                return record[4:20], age, record[24:].split(b"\0")[0].decode()
        return None


def check_program(out, name, epoch):
    path = os.path.join(out, "symbols", name + ".exe")
    pe = Pe(path)
    where = f"symbols/{name}.exe"
    if pe.time != epoch:
        problem(f"{where}: PE time stamp {pe.time}, expected SOURCE_DATE_EPOCH {epoch}")
    if pe.nsyms:
        problem(f"{where}: {pe.nsyms} symbols left in the program")
    dwarf = [s for s in pe.sections if s.startswith(".debug_")]
    if dwarf:
        problem(f"{where}: DWARF sections left in the program: {dwarf}")
    cv = pe.codeview()
    if cv is None:
        problem(f"{where}: no CodeView entry (build id) in the debug directory")
    else:
        guid, age, pdb_name = cv
        pdb = pdb_map.read_pdb(os.path.join(out, "symbols", name + ".pdb"))
        if pdb_name != name + ".pdb":
            problem(f"{where}: debug directory names {pdb_name!r}, not {name}.pdb")
        if (guid, age) != (pdb["guid"], pdb["age"]):
            problem(f"{where}: GUID/age {guid.hex()}/{age} differ from the PDB's "
                    f"{pdb['guid'].hex()}/{pdb['age']}")
        if pdb["time"] != epoch:
            problem(f"symbols/{name}.pdb: time {pdb['time']}, expected {epoch}")
        if "_wWinMain@16" not in pdb["publics"]:
            problem(f"symbols/{name}.pdb: no public symbol _wWinMain@16 among {len(pdb['publics'])}")
    with open(path, "rb") as f:
        try:
            manifest = first_resource(f.read(), RT_MANIFEST)
        except ValueError:
            manifest = None
    # Stripping must leave the resources alone: without its manifest the program
    # would start unelevated.
    if manifest is None or b'level="requireAdministrator"' not in manifest:
        problem(f"{where}: no manifest asking for administrator rights")
    if ".gnu_debuglink" not in pe.sections:
        problem(f"{where}: no .gnu_debuglink section")
    else:
        link = pe.section(".gnu_debuglink")
        linked = link.split(b"\0")[0].decode()
        crc = struct.unpack_from("<I", link, (len(linked) + 4) & ~3)[0]
        with open(os.path.join(out, "symbols", name + ".debug"), "rb") as f:
            debug = f.read()
        if linked != name + ".debug" or crc != zlib.crc32(debug):
            problem(f"{where}: .gnu_debuglink names {linked!r} with CRC {crc:08x}, "
                    f"not {name}.debug with {zlib.crc32(debug):08x}")
        if ".debug_info" not in Pe(os.path.join(out, "symbols", name + ".debug")).sections:
            problem(f"symbols/{name}.debug: no .debug_info")
    return pe


def verify_signature(path, ca, where):
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", path],
                            capture_output=True, text=True)
    if result.returncode != 0 or "Signature verification: ok" not in result.stdout:
        problem(f"{where}: signature does not verify:\n{result.stdout}{result.stderr}")


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--pack", required=True)
    parser.add_argument("--forbid", action="append", default=[])
    args = parser.parse_args(argv)
    out = args.out

    files = sorted(os.path.relpath(os.path.join(root, f), out)
                   for root, _dirs, names in os.walk(out) for f in names)
    with open(os.path.join(out, "SHA256SUMS")) as f:
        sums = dict(reversed(line.rstrip("\n").split("  ", 1)) for line in f)
    packages = [f for f in files if f.endswith(".exe") and "/" not in f]
    for f in files:
        if f in ("SHA256SUMS", "test-signing-cert.pem"):
            continue
        with open(os.path.join(out, f), "rb") as g:
            digest = hashlib.sha256(g.read()).hexdigest()
        if sums.get(f) != digest:
            problem(f"SHA256SUMS: {f}: {sums.get(f)} listed, {digest} found")

    programs = {name: check_program(out, name, args.epoch) for name in PROGRAMS}
    if programs["Ostrel"].cert != (0, 0):
        problem("symbols/Ostrel.exe: signed; the package is built from the unsigned launcher")
    if programs["Vetrago"].cert == (0, 0):
        problem("symbols/Vetrago.exe: not signed")
    verify_signature(os.path.join(out, "symbols", "Vetrago.exe"), args.ca, "symbols/Vetrago.exe")

    if len(packages) != 1:
        problem(f"expected one package in {out}, found {packages}")
        return 1
    package = os.path.join(out, packages[0])
    pe = Pe(package)
    if pe.time != args.epoch:
        problem(f"{packages[0]}: PE time stamp {pe.time}, expected {args.epoch}")
    if pe.codeview() != programs["Ostrel"].codeview():
        problem(f"{packages[0]}: its launcher image does not name Ostrel.pdb's build id")
    verify_signature(package, args.ca, packages[0])
    with tempfile.TemporaryDirectory() as payload:
        listing = subprocess.run([args.pack, "list", package], capture_output=True, text=True, check=True)
        names = [m.group(1) for m in re.finditer(r"^\s*\d+\s+\d+\s+(.+)$", listing.stdout, re.M)]
        subprocess.run([args.pack, "extract", package, payload], capture_output=True, check=True)
        if names[:len(ENTRIES)] != ENTRIES:
            problem(f"{packages[0]}: entries {names}, expected {ENTRIES} first")
        with open(os.path.join(payload, "Vetrago.exe"), "rb") as f, \
                open(os.path.join(out, "symbols", "Vetrago.exe"), "rb") as g:
            if f.read() != g.read():
                problem(f"{packages[0]}: its Vetrago.exe is not the signed symbols/Vetrago.exe")
        scanned = [os.path.join(out, f) for f in files] + \
                  [os.path.join(payload, n) for n in os.listdir(payload)]
        for path in scanned:
            with open(path, "rb") as f:
                data = f.read()
            for text in args.forbid:
                for form in (text.encode(), text.encode("utf-16-le")):
                    if form in data:
                        problem(f"{os.path.relpath(path, out) if path.startswith(out) else path}: "
                                f"holds {text!r}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
