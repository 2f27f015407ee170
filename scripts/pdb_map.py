#!/usr/bin/env python3
"""Maps build folders out of a PDB that GNU ld wrote (--pdb) and pins its time.

ld writes the absolute paths of the linked objects and archives into the PDB's
module list, the link's folder and the PDB's own path into the linker module's
environment block, and the time of the link into the info stream. The same
sources built in another folder or at another time would give another PDB.
Windows debuggers pair a PDB with its program by the GUID and age alone, which
stay as they are.

Usage: pdb_map.py PDB [--map OLD=NEW]... [--time-of PROGRAM]
  --map OLD=NEW   a path that is OLD or starts with OLD/ starts with NEW instead
  --time-of EXE   the info stream's time becomes that program's PE time stamp
The PDB is rewritten in place; a mapped folder still found in it afterwards is an
error. read_pdb() is also used by the release checks.
"""
import argparse
import os
import struct
import sys

MSF_MAGIC = b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0"
NIL = 0xFFFFFFFF
DBI_HEADER = 64
MODINFO_FIXED = 64
S_OBJNAME = 0x1101
S_ENVBLOCK = 0x113D
S_PUB32 = 0x110E


def read_msf(data):
    """Block size and the streams (None for a nil stream)."""
    if data[:32] != MSF_MAGIC:
        raise ValueError("not an MSF 7.00 file")
    bs, _fpm, nblocks, dir_bytes, _unknown, map_addr = struct.unpack_from("<6I", data, 32)
    if len(data) < bs * nblocks:
        raise ValueError("file shorter than its block count")

    def gather(indices, size):
        return b"".join(data[b * bs:(b + 1) * bs] for b in indices)[:size]

    ndir = (dir_bytes + bs - 1) // bs
    directory = gather(struct.unpack_from(f"<{ndir}I", data, map_addr * bs), dir_bytes)
    count = struct.unpack_from("<I", directory, 0)[0]
    sizes = struct.unpack_from(f"<{count}I", directory, 4)
    at = 4 + 4 * count
    streams = []
    for size in sizes:
        if size == NIL:
            streams.append(None)
            continue
        n = (size + bs - 1) // bs
        streams.append(gather(struct.unpack_from(f"<{n}I", directory, at), size))
        at += 4 * n
    return bs, streams


def write_msf(bs, streams):
    """A fresh MSF file: the superblock, the streams in order, the directory and
    its block map. Blocks 1 and 2 of every interval of bs blocks hold the two
    free-block maps, whose bits (set where a block is free) run on from one
    interval's map block to the next."""
    blocks = {}
    count = [3]

    def place(data):
        indices = []
        for off in range(0, len(data), bs):
            while count[0] % bs in (1, 2):
                count[0] += 1
            indices.append(count[0])
            blocks[count[0]] = data[off:off + bs]
            count[0] += 1
        return indices

    sizes, indices = [], []
    for stream in streams:
        if stream is None:
            sizes.append(NIL)
            continue
        sizes.append(len(stream))
        indices += place(stream)
    directory = struct.pack(f"<I{len(sizes)}I{len(indices)}I", len(sizes), *sizes, *indices)
    block_map = struct.pack(f"<{(len(directory) + bs - 1) // bs}I", *place(directory))
    if len(block_map) > bs:
        raise ValueError("stream directory too large for one block map block")
    map_addr = place(block_map)[0]
    total = count[0]
    if total % bs in (1, 2):
        total = total - total % bs + 3
    intervals = (total + bs - 1) // bs
    free = bytearray(b"\xff" * (intervals * bs))
    for b in range(total):
        free[b // 8] &= ~(1 << (b % 8)) & 0xFF
    for k in range(intervals):
        blocks[k * bs + 1] = blocks[k * bs + 2] = bytes(free[k * bs:(k + 1) * bs])
    blocks[0] = MSF_MAGIC + struct.pack("<6I", bs, 1, total, len(directory), 0, map_addr)
    return b"".join(blocks.get(b, b"").ljust(bs, b"\0") for b in range(total))


def cstrings(data, at, count=None):
    """NUL-terminated strings from at: count of them, or up to an empty one or the
    end of data (ld ends an environment block that fills its record without one)."""
    out = []
    while count is None or len(out) < count:
        if count is None and (at >= len(data) or data[at] == 0):
            break
        end = data.find(b"\0", at)
        if end < 0:
            end = len(data)
        out.append(data[at:end].decode("utf-8", "surrogateescape"))
        at = end + 1
    return out, at


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def modules(dbi):
    """(offset, fixed part, module name, object name, end) of each module entry."""
    size = struct.unpack_from("<i", dbi, 24)[0]
    at, end = DBI_HEADER, DBI_HEADER + size
    while at < end:
        (name, obj), after = cstrings(dbi, at + MODINFO_FIXED, 2)
        after += -(after - DBI_HEADER) % 4
        yield at, dbi[at:at + MODINFO_FIXED], name, obj, after
        at = after


def map_symbols(records, remap):
    """The symbol records of a module stream with the paths of its object-name and
    environment records mapped; each record stays 4-byte aligned."""
    out, at = b"", 0
    while at + 4 <= len(records):
        length, kind = struct.unpack_from("<HH", records, at)
        record = records[at:at + 2 + length]
        if kind == S_OBJNAME:
            (name,), _ = cstrings(record, 8, 1)
            body = record[4:8] + remap(name).encode("utf-8", "surrogateescape") + b"\0"
            record = None
        elif kind == S_ENVBLOCK:
            texts, _ = cstrings(record, 5)
            body = record[4:5] + b"".join(remap(t).encode("utf-8", "surrogateescape") + b"\0"
                                          for t in texts) + b"\0"
            record = None
        if record is None:
            body = struct.pack("<H", kind) + body
            body += b"\0" * (-(len(body) + 2) % 4)
            record = struct.pack("<H", len(body)) + body
        out += record
        at += 2 + length
    return out


def map_pdb(data, remap, time_stamp=None):
    bs, streams = read_msf(data)
    dbi = streams[3]
    entries = b""
    for _at, fixed, name, obj, _end in modules(dbi):
        stream, sym_size, c11, c13 = struct.unpack_from("<HIII", fixed, 34)
        if stream != 0xFFFF and streams[stream] is not None:
            old = streams[stream]
            symbols = map_symbols(old[4:sym_size], remap)
            rest = old[sym_size:]
            # References into the symbols would point past a record that changed size.
            if len(symbols) != sym_size - 4 and struct.unpack_from("<I", rest, c11 + c13)[0] != 0:
                raise ValueError(f"module stream {stream} has global references; not remapped")
            streams[stream] = old[:4] + symbols + rest
            fixed = fixed[:36] + struct.pack("<I", 4 + len(symbols)) + fixed[40:]
        entries += pad4(fixed + remap(name).encode("utf-8", "surrogateescape") + b"\0"
                        + remap(obj).encode("utf-8", "surrogateescape") + b"\0")
    old_size = struct.unpack_from("<i", dbi, 24)[0]
    streams[3] = (dbi[:24] + struct.pack("<i", len(entries)) + dbi[28:DBI_HEADER] + entries
                  + dbi[DBI_HEADER + old_size:])
    if time_stamp is not None:
        info = streams[1]
        streams[1] = info[:4] + struct.pack("<I", time_stamp) + info[8:]
    return write_msf(bs, streams)


def read_pdb(path):
    """The facts the release checks compare: GUID (bytes as stored), age, time and
    the public symbols' names."""
    with open(path, "rb") as f:
        _bs, streams = read_msf(f.read())
    _version, time_stamp, age = struct.unpack_from("<3I", streams[1], 0)
    guid = streams[1][12:28]
    records = streams[struct.unpack_from("<H", streams[3], 20)[0]]
    publics, at = [], 0
    while at + 4 <= len(records):
        length, kind = struct.unpack_from("<HH", records, at)
        if kind == S_PUB32:
            (name,), _ = cstrings(records, at + 14, 1)
            publics.append(name)
        at += 2 + length
    modules_named = [(name, obj) for _a, _f, name, obj, _e in modules(streams[3])]
    return {"guid": guid, "age": age, "time": time_stamp, "publics": publics,
            "modules": modules_named}


def pe_time_stamp(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<I", data, pe + 8)[0]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("pdb")
    parser.add_argument("--map", action="append", default=[], metavar="OLD=NEW")
    parser.add_argument("--time-of", metavar="EXE")
    args = parser.parse_args(argv)
    maps = []
    for item in args.map:
        old, sep, new = item.partition("=")
        if not sep or not old:
            parser.error(f"--map needs OLD=NEW, got {item!r}")
        for form in {old.rstrip("/"), os.path.realpath(old)}:
            maps.append((form, new))
    # The longest folder first: a build tree inside the checkout is its own.
    maps.sort(key=lambda m: len(m[0]), reverse=True)

    def remap(text):
        for old, new in maps:
            if text == old or text.startswith(old + "/"):
                return new + text[len(old):]
        return text

    with open(args.pdb, "rb") as f:
        data = f.read()
    time_stamp = pe_time_stamp(args.time_of) if args.time_of else None
    mapped = map_pdb(data, remap, time_stamp)
    for old, _new in maps:
        if old.encode() in mapped:
            print(f"{args.pdb}: {old} is still in the PDB after mapping", file=sys.stderr)
            return 1
    tmp = args.pdb + ".tmp"
    with open(tmp, "wb") as f:
        f.write(mapped)
    os.replace(tmp, args.pdb)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
