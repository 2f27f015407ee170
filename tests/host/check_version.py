#!/usr/bin/env python3
"""Reads the version resource of each program and checks it against the release's
versions (the ones at the top of CMakeLists.txt): the fixed file and product
versions, the FileVersion, ProductVersion and OriginalFilename strings.
Arguments: FILE_VERSION PRODUCT_VERSION PROGRAM..."""
import os
import struct
import sys

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


def sections_of(data, pe):
    count = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + opt_size
    return [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(count)]


def file_offset(sections, rva):
    for vsize, va, rsize, ptr in sections:
        if va <= rva < va + max(vsize, rsize):
            return rva - va + ptr
    raise ValueError("RVA 0x%X lies in no section" % rva)


def version_resource(data):
    """The bytes of the first RT_VERSION resource, or None."""
    return first_resource(data, RT_VERSION)


def first_resource(data, resource_type):
    """The bytes of the first resource of a type, or None."""
    pe = struct.unpack_from("<i", data, 60)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directory = pe + 24 + (96 if magic == 0x10B else 112) + 2 * 8
    rva, size = struct.unpack_from("<II", data, directory)
    if not rva or not size:
        return None
    sections = sections_of(data, pe)
    root = file_offset(sections, rva)

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, offset + 12)
        return [struct.unpack_from("<II", data, offset + 16 + 8 * i) for i in range(named + ids)]

    for name, target in entries(root):
        if name != resource_type:
            continue
        # type -> name -> language -> data entry
        node = target
        for _ in range(2):
            if not node & 0x80000000:
                return None
            node = entries(root + (node & 0x7FFFFFFF))[0][1]
        data_rva, data_size = struct.unpack_from("<II", data, root + node)
        start = file_offset(sections, data_rva)
        return data[start:start + data_size]
    return None


def align4(n):
    return (n + 3) & ~3


def parse_block(block, offset):
    """(key, value, children) of one VS_VERSIONINFO-style block, and its end."""
    length, value_length, value_type = struct.unpack_from("<HHH", block, offset)
    end = offset + length
    p = offset + 6
    key_end = p
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[p:key_end].decode("utf-16le")
    p = align4(key_end + 2)
    if value_type == 1:
        value = block[p:p + 2 * value_length].decode("utf-16le").rstrip("\0")
        p += 2 * value_length
    else:
        value = block[p:p + value_length]
        p += value_length
    children = []
    p = align4(p)
    while p < end:
        child, child_end = parse_block(block, p)
        children.append(child)
        p = align4(child_end)
    return (key, value, children), end


def strings_of(tree):
    found = {}
    for key, value, children in tree[2]:
        if key == "StringFileInfo":
            for table in children:
                for name, text, _ in table[2]:
                    found[name] = text
    return found


def dotted(high, low):
    return "%d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)


def check(path, file_version, product_version):
    with open(path, "rb") as f:
        resource = version_resource(f.read())
    if resource is None:
        return ["no version resource"]
    tree, _ = parse_block(resource, 0)
    problems = []
    if tree[0] != "VS_VERSION_INFO" or len(tree[1]) < 52:
        return ["version resource without its fixed part"]
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", tree[1], 0)
    if signature != FIXED_SIGNATURE:
        problems.append("fixed part signature 0x%08X" % signature)
    expected = [("fixed file version", dotted(file_ms, file_ls), file_version),
                ("fixed product version", dotted(product_ms, product_ls), product_version)]
    strings = strings_of(tree)
    expected += [("FileVersion", strings.get("FileVersion"), file_version),
                 ("ProductVersion", strings.get("ProductVersion"), product_version),
                 ("OriginalFilename", strings.get("OriginalFilename"), os.path.basename(path))]
    for what, got, want in expected:
        if got != want:
            problems.append("%s is %r, expected %r" % (what, got, want))
    if not strings.get("FileDescription"):
        problems.append("no FileDescription")
    return problems


def main(args):
    if len(args) < 3:
        print(__doc__)
        return 2
    file_version, product_version, programs = args[0], args[1], args[2:]
    failures = 0
    for path in programs:
        if not os.path.isfile(path):
            print("%s: missing; build it first" % path)
            failures += 1
            continue
        problems = check(path, file_version, product_version)
        for problem in problems:
            print("%s: %s" % (path, problem))
        failures += bool(problems)
        if not problems:
            print("%s: version %s, product %s" % (path, file_version, product_version))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
