#!/usr/bin/env python3
"""Drives ostrel-pack as release engineers do: build, sign, list, verify, extract,
and what it must refuse. Runs the native tool or the Windows one under wine64:

  pack_cli_test.py --tool "/usr/lib/wine/wine64 .../ostrel-pack.exe" \
                   --launcher .../win32/Ostrel.exe --launcher .../win64/Ostrel.exe

The package bytes are checked against the layout independently of the tool's own
reader, so a fault shared by its writer and reader still shows."""
import argparse
import os
import shlex
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

TOOL = []
LAUNCHERS = []
UNDER_WINE = False

HEADER = 284


def fake_pe(magic=0x10B):
    """A 1024-byte PE image: headers and one section, unsigned."""
    image = bytearray(1024)
    image[0:2] = b"MZ"
    struct.pack_into("<i", image, 60, 64)
    image[64:68] = b"PE\0\0"
    plus = magic == 0x20B
    opt_size = 240 if plus else 224
    struct.pack_into("<HH", image, 68, 0x8664 if plus else 0x14C, 1)
    struct.pack_into("<H", image, 84, opt_size)
    opt = 88
    struct.pack_into("<H", image, opt, magic)
    struct.pack_into("<I", image, opt + 60, 512)
    struct.pack_into("<I", image, opt + (108 if plus else 92), 16)
    section = opt + opt_size
    image[section:section + 5] = b".text"
    struct.pack_into("<II", image, section + 16, 512, 512)
    return bytes(image)


def header(count, index, size, running, name):
    raw = name if isinstance(name, bytes) else name.encode("ascii")
    return struct.pack("<IIQQ", count, index, size, running) + raw.ljust(260, b"\0")[:260]


def certificate_size(data):
    pe = struct.unpack_from("<i", data, 60)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    return struct.unpack_from("<I", data, pe + (172 if magic == 0x20B else 156))[0]


def parse_layout(data):
    """The package as the layout defines it: (image, entries, padding, trailer)."""
    end = len(data) - certificate_size(data)
    count, index, first, running = struct.unpack_from("<IIQQ", data, end - HEADER)
    trailer = dict(count=count, index=index, size=first, running=running,
                   name=data[end - HEADER + 24:end].split(b"\0")[0].decode())
    entries, pos, total = [], first, 0
    declared = struct.unpack_from("<I", data, first)[0]
    for _ in range(declared):
        count, index, size, running = struct.unpack_from("<IIQQ", data, pos)
        total += size
        name = data[pos + 24:pos + HEADER].split(b"\0")[0].decode()
        entries.append(dict(count=count, index=index, size=size, running=running, total=total,
                            name=name, data=data[pos + HEADER:pos + HEADER + size]))
        pos += HEADER + size
    return data[:first], entries, data[pos:end - HEADER], trailer, end


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ostrel-pack-test.")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return name

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tool(self, *args):
        result = subprocess.run(TOOL + list(args), cwd=self.dir, capture_output=True, timeout=120)
        return (result.returncode, result.stdout.decode("utf-8", "replace").replace("\r\n", "\n"),
                result.stderr.decode("utf-8", "replace").replace("\r\n", "\n"))

    def launcher_copy(self, source, name="Ostrel.exe"):
        with open(source, "rb") as f:
            return self.write(name, f.read())

    def build(self, launcher, files, out="pkg.exe"):
        rc, stdout, stderr = self.run_tool("build", "--launcher", launcher, "--out", out, *files)
        self.assertEqual(0, rc, stderr)
        return out

    def assert_extracts(self, package, payload, target="out"):
        rc, stdout, stderr = self.run_tool("extract", package, target)
        self.assertEqual(0, rc, stderr)
        self.assertEqual(sorted(payload), sorted(os.listdir(self.path(target))))
        for name, data in payload.items():
            self.assertEqual(data, self.read(os.path.join(target, name)), name)

    def assert_lists(self, package, payload, signed):
        for command in ("list", "verify"):
            rc, stdout, stderr = self.run_tool(command, package)
            self.assertEqual(0, rc, stdout + stderr)
            self.assertEqual("", stderr)
            self.assertIn("signature  present" if signed else "signature  none", stdout)
            rows = [line.split() for line in stdout.splitlines() if line[:1] == " "]
            self.assertEqual([[str(i + 1), str(len(data)), name]
                              for i, (name, data) in enumerate(payload.items())], rows)
        self.assertIn("layout     sound", stdout)


def payload_for(launcher_size, padded):
    """Five entries like a delivered package: empty, exact multiples of 1024, odd;
    the last one sized so that padding is needed or not."""
    payload = {"setup.msi": os.urandom(3 * 1024), "run.bat": b"Vetrago.exe", "setup.ini": b"",
               "Vetrago.exe": os.urandom(1024), "uninst.iss": os.urandom(100)}
    end = launcher_size + sum(HEADER + len(d) for d in payload.values()) + HEADER
    grow = (-end) % 16 + (1 if padded else 0)
    payload["uninst.iss"] += os.urandom(grow)
    return payload


class RoundTrip(ToolCase):
    def check_layout(self, package, launcher_bytes, payload):
        data = self.read(package)
        image, entries, padding, trailer, end = parse_layout(data)
        self.assertEqual(launcher_bytes, image)
        self.assertEqual(dict(count=0, index=1, size=len(launcher_bytes), running=len(launcher_bytes),
                              name="Ostrel.exe"), trailer)
        self.assertEqual(len(payload), len(entries))
        for i, (entry, (name, body)) in enumerate(zip(entries, payload.items())):
            self.assertEqual((len(payload), i + 2, len(body), entry["total"], name, body),
                             (entry["count"], entry["index"], entry["size"], entry["running"],
                              entry["name"], entry["data"]))
        self.assertEqual(b"\xff" * len(padding), padding)
        self.assertLess(len(padding), 16)
        self.assertEqual(0, end % 16)
        return len(padding)

    def test_build_list_verify_extract(self):
        launchers = [("fake PE32", fake_pe(0x10B)), ("fake PE32+", fake_pe(0x20B))]
        for source in LAUNCHERS:
            with open(source, "rb") as f:
                launchers.append((source, f.read()))
        for label, launcher_bytes in launchers:
            for padded in (False, True):
                with self.subTest(launcher=label, padded=padded):
                    launcher = self.write("Ostrel.exe", launcher_bytes)
                    payload = payload_for(len(launcher_bytes), padded)
                    os.makedirs(self.path("in"), exist_ok=True)
                    files = [self.write(os.path.join("in", n), d) for n, d in payload.items()]
                    package = self.build(launcher, files)
                    padding = self.check_layout(package, launcher_bytes, payload)
                    self.assertEqual(padded, padding > 0)
                    self.assert_lists(package, payload, signed=False)
                    self.assert_extracts(package, payload, "out-%d" % padded)
                    # Extracting again replaces the files.
                    self.assert_extracts(package, payload, "out-%d" % padded)
                    shutil.rmtree(self.path("in"))

    def test_existing_output_is_replaced(self):
        launcher = self.write("Ostrel.exe", fake_pe())
        self.write("pkg.exe", b"old")
        self.build(launcher, [self.write("a.txt", b"new")])
        self.assertEqual(1, len(parse_layout(self.read("pkg.exe"))[1]))
        self.assertEqual(["Ostrel.exe", "a.txt", "pkg.exe"], sorted(os.listdir(self.dir)))

    def test_a_file_beside_the_output_is_never_taken_for_the_temporary_one(self):
        # The name the tool once used for every build of pkg.exe: now someone else's file.
        launcher = self.write("Ostrel.exe", fake_pe())
        self.write("pkg.exe.ostrel-pack.tmp", b"someone's")
        self.build(launcher, [self.write("a.txt", b"new")])
        self.assertEqual(b"someone's", self.read("pkg.exe.ostrel-pack.tmp"))
        self.assertEqual(["Ostrel.exe", "a.txt", "pkg.exe", "pkg.exe.ostrel-pack.tmp"], sorted(os.listdir(self.dir)))


class Signed(ToolCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("openssl", "osslsigncode"):
            if not shutil.which(tool):
                raise AssertionError(tool + " is missing (scripts/setup.sh installs it)")
        cls.keys = tempfile.mkdtemp(prefix="ostrel-pack-keys.")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2",
                        "-nodes", "-subj", "/CN=ostrel-pack test signing",
                        "-addext", "extendedKeyUsage=codeSigning",
                        "-keyout", os.path.join(cls.keys, "key.pem"),
                        "-out", os.path.join(cls.keys, "cert.pem")],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.keys, True)

    def sign(self, package, signed):
        subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(self.keys, "cert.pem"),
                        "-key", os.path.join(self.keys, "key.pem"), "-n", "Vantelo Zivozaro",
                        "-h", "sha256", "-in", self.path(package), "-out", self.path(signed)],
                       check=True, capture_output=True)
        return signed

    def test_signed_package_reads_like_unsigned(self):
        self.assertTrue(LAUNCHERS, "no real launcher given")
        for number, source in enumerate(LAUNCHERS):
            with self.subTest(launcher=source):
                launcher = self.launcher_copy(source)
                payload = payload_for(os.path.getsize(source), padded=True)
                files = [self.write(n, d) for n, d in payload.items()]
                package = self.build(launcher, files)
                # osslsigncode does not overwrite an existing output.
                signed = self.sign(package, "signed-%d.exe" % number)
                verified = subprocess.run(["osslsigncode", "verify", "-CAfile",
                                           os.path.join(self.keys, "cert.pem"), "-in", self.path(signed)],
                                          capture_output=True)
                self.assertEqual(0, verified.returncode, verified.stdout)
                # The signature went behind the trailer, which did not move.
                unsigned_data, signed_data = self.read(package), self.read(signed)
                c = certificate_size(signed_data)
                self.assertGreater(c, 0)
                self.assertEqual(len(unsigned_data) + c, len(signed_data))
                self.assertEqual(unsigned_data[-HEADER:], signed_data[-c - HEADER:-c])
                self.assert_lists(signed, payload, signed=True)
                self.assert_extracts(signed, payload, "out-%d" % number)
                # A signed launcher cannot become a package.
                rc, _, stderr = self.run_tool("build", "--launcher", signed, "--out", "again.exe", files[0])
                self.assertEqual(1, rc)
                self.assertIn("already signed", stderr)


class Refusals(ToolCase):
    """Refused with one line and exit code 1; the output is not written."""

    def test_refusals(self):
        self.write("Ostrel.exe", fake_pe())
        self.write("setup.msi", b"msi")
        self.build("Ostrel.exe", ["setup.msi"], out="package.exe")
        signed = bytearray(fake_pe())
        struct.pack_into("<II", signed, 64 + 152, 1024, 16)
        self.write("signed.exe", bytes(signed) + bytes(16))
        self.write("appended.exe", fake_pe() + b"\0" * 300)
        self.write("not-pe.exe", b"#!/bin/sh\n" * 50)
        self.write("pe32-rom.exe", fake_pe(0x107))
        os.mkdir(self.path("sub"))
        self.write(os.path.join("sub", "setup.msi"), b"other msi")
        cases = [
            # (launcher, file names, message part, names a native file name can carry only)
            ("not-pe.exe", ["setup.msi"], "not a PE image (no MZ header)", False),
            ("pe32-rom.exe", ["setup.msi"], "not a PE image (unknown optional header magic)", False),
            ("signed.exe", ["setup.msi"], "already signed", False),
            ("package.exe", ["setup.msi"], "already carries an archive (1 entries)", False),
            ("appended.exe", ["setup.msi"], "carries 300 bytes appended behind its image", False),
            ("missing.exe", ["setup.msi"], "missing.exe: no such file", False),
            ("Ostrel.exe", ["missing.msi"], "missing.msi: no such file", False),
            ("Ostrel.exe", ["setup.msi", "SETUP.MSI"], "setup.msi and SETUP.MSI: entry names \"setup.msi\" and "
             "\"SETUP.MSI\" differ only in case, so Windows takes them for one file", False),
            ("Ostrel.exe", ["setup.msi", "sub/setup.msi"],
             "setup.msi and sub/setup.msi: both would be the entry \"setup.msi\"", False),
            ("Ostrel.exe", ["setup.msi", "setup.msi"], "ostrel-pack: setup.msi: given twice", False),
            ("Ostrel.exe", ["sub/"], "ostrel-pack: sub/: a folder, not a file; name the files inside it", False),
            ("Ostrel.exe", ["sub"], "ostrel-pack: sub: a folder, not a file; name the files inside it", False),
            ("sub", ["setup.msi"], "ostrel-pack: sub: a folder, not a file\n", False),
            ("Ostrel.exe", ["CON.txt"], "is a Windows device name", False),
            ("Ostrel.exe", ["aux"], "is a Windows device name", False),
            ("Ostrel.exe", ["trailing."], "ends in a dot or blank", False),
            ("Ostrel.exe", ["caf\u00e9.txt"], "has bytes outside printable ASCII", False),
            ("Ostrel.exe", ["a\\b.txt"], "contains a path separator", True),
            ("Ostrel.exe", ["star*.txt"], "forbids in file names", True),
            ("Ostrel.exe", ["tab\t.txt"], "outside printable ASCII", True),
        ]
        for launcher, files, message, native_only in cases:
            with self.subTest(launcher=launcher, files=files):
                for name in files:
                    if name != "missing.msi" and not os.path.lexists(self.path(name)):
                        self.write(name, b"data")
                self.write("out.exe", b"previous")
                rc, stdout, stderr = self.run_tool("build", "--launcher", launcher, "--out", "out.exe", *files)
                self.assertEqual(1, rc, stdout + stderr)
                self.assertEqual(1, len(stderr.splitlines()), stderr)
                self.assertTrue(stderr.startswith("ostrel-pack: "), stderr)
                if not (native_only and UNDER_WINE):
                    self.assertIn(message, stderr)
                self.assertEqual(b"previous", self.read("out.exe"))
                self.assertFalse([n for n in os.listdir(self.dir) if n.endswith(".tmp")])

    def test_the_output_is_never_an_input(self):
        """Under any name: read into the package that replaces it, the old package
        would end up inside the new one."""
        self.write("Ostrel.exe", fake_pe())
        self.write("a.txt", b"a")
        self.build("Ostrel.exe", ["a.txt"], out="pkg.exe")
        self.build("Ostrel.exe", ["a.txt"], out="plain.exe")
        os.link(self.path("pkg.exe"), self.path("hard.exe"))
        os.symlink("pkg.exe", self.path("soft.exe"))
        os.mkdir(self.path("sub"))
        cases = [
            # (launcher, files, output, the input named in the message)
            ("Ostrel.exe", ["pkg.exe"], "pkg.exe", "pkg.exe"),
            ("Ostrel.exe", ["a.txt", "./pkg.exe"], "pkg.exe", "./pkg.exe"),
            ("Ostrel.exe", ["a.txt", "sub/../pkg.exe"], "pkg.exe", "sub/../pkg.exe"),
            ("Ostrel.exe", ["a.txt", os.path.join(self.dir, "pkg.exe")], "pkg.exe", os.path.join(self.dir, "pkg.exe")),
            ("Ostrel.exe", ["hard.exe"], "pkg.exe", "hard.exe"),
            ("Ostrel.exe", ["soft.exe"], "pkg.exe", "soft.exe"),
            # The launcher too: the package would replace it.
            ("plain.exe", ["a.txt"], "plain.exe", "plain.exe"),
        ]
        for launcher, files, out, named in cases:
            with self.subTest(files=files, out=out):
                before = self.read(out)
                rc, stdout, stderr = self.run_tool("build", "--launcher", launcher, "--out", out, *files)
                self.assertEqual((1, ""), (rc, stdout), stderr)
                self.assertEqual("ostrel-pack: %s: is the output itself (--out %s); write the package under "
                                 "another name\n" % (named, out), stderr)
                self.assertEqual(before, self.read(out))
                self.assertFalse([n for n in os.listdir(self.dir) if n.endswith(".tmp")])
        if UNDER_WINE:
            return  # Wine shows a Unix link to Windows programs as the file it leads to
        # A link at the output is replaced, not what it leads to: no refusal.
        os.symlink("a.txt", self.path("link-out.exe"))
        self.build("Ostrel.exe", ["a.txt"], out="link-out.exe")
        self.assertFalse(os.path.islink(self.path("link-out.exe")))
        self.assertEqual(b"a", self.read("a.txt"))

    def test_output_failures_name_what_was_given(self):
        self.write("Ostrel.exe", fake_pe())
        self.write("a.txt", b"a")
        os.mkdir(self.path("dist"))
        cases = [
            ("missing/p.exe", "ostrel-pack: missing/p.exe: the folder missing does not exist\n"),
            ("dist", "ostrel-pack: dist: a folder; --out names the package file itself\n"),
            ("missing/deeper/p.exe", "ostrel-pack: missing/deeper/p.exe: the folder missing/deeper does not exist\n"),
            ("a.txt/p.exe", "ostrel-pack: a.txt/p.exe: a.txt is not a folder\n"),
        ]
        for out, message in cases:
            with self.subTest(out=out):
                rc, stdout, stderr = self.run_tool("build", "--launcher", "Ostrel.exe", "--out", out, "a.txt")
                self.assertEqual((1, "", message), (rc, stdout, stderr.replace("\\", "/")))
                self.assertEqual(["Ostrel.exe", "a.txt", "dist"], sorted(os.listdir(self.dir)))
                self.assertEqual([], os.listdir(self.path("dist")))

    def test_no_device_fifo_or_socket_at_the_output_is_replaced(self):
        """As root, --out /dev/null once left the system without its null device."""
        self.write("Ostrel.exe", fake_pe())
        self.write("a.txt", b"a")
        os.mkfifo(self.path("fifo"))
        with socket.socket(socket.AF_UNIX) as listener:
            listener.bind(self.path("socket"))
        made = ["fifo", "socket"]
        try:
            # A null device of its own: what replaces it replaces nobody else's.
            os.mknod(self.path("null"), 0o600 | stat.S_IFCHR, os.makedev(1, 3))
            made.append("null")
        except PermissionError:
            pass  # only root makes devices
        for name in made:
            with self.subTest(out=name):
                before = os.lstat(self.path(name))
                rc, stdout, stderr = self.run_tool("build", "--launcher", "Ostrel.exe", "--out", name, "a.txt")
                if UNDER_WINE:
                    # Windows has no such files: Wine shows them as files it may not replace.
                    self.assertEqual((1, "", "ostrel-pack: %s: cannot replace the existing file: Access denied\n"
                                      % name), (rc, stdout, stderr))
                else:
                    self.assertEqual((1, "", "ostrel-pack: %s: a device, FIFO or socket; the package replaces only "
                                      "a file or a link\n" % name), (rc, stdout, stderr))
                after = os.lstat(self.path(name))
                self.assertEqual((before.st_ino, before.st_mode), (after.st_ino, after.st_mode))
                self.assertEqual(sorted(["Ostrel.exe", "a.txt"] + made), sorted(os.listdir(self.dir)))

    def test_usage(self):
        rc, stdout, _ = self.run_tool("--help")
        self.assertEqual(0, rc)
        self.assertIn("ostrel-pack build [--quiet] --launcher LAUNCHER --out PACKAGE FILE...", stdout)
        self.assertIn("numbered from\n         1 in archive order", stdout)
        for args in ([], ["pack"], ["build", "--out", "x.exe", "a"], ["list"], ["extract", "a", "b", "c"]):
            with self.subTest(args=args):
                rc, stdout, stderr = self.run_tool(*args)
                self.assertEqual(2, rc)
                self.assertEqual(1, len(stderr.splitlines()), stderr)
        rc, _, stderr = self.run_tool("list", "missing.exe")
        self.assertEqual((1, "ostrel-pack: missing.exe: no such file\n"), (rc, stderr))
        os.mkdir(self.path("folder"))
        rc, _, stderr = self.run_tool("verify", "folder")
        self.assertEqual((1, "ostrel-pack: folder: a folder, not a file\n"), (rc, stderr))

    def test_progress_only_on_a_terminal_and_never_with_quiet(self):
        """stderr here is a pipe: a build long enough to show its progress on a
        terminal prints nothing there; --quiet prints nothing at all."""
        self.write("Ostrel.exe", fake_pe())
        with open(self.path("big.bin"), "wb") as f:
            f.truncate(Interrupted.BIG)  # sparse: read back at memory speed, written for real
        rc, stdout, stderr = self.run_tool("build", "--launcher", "Ostrel.exe", "--out", "big.exe", "big.bin")
        self.assertEqual((0, "wrote big.exe with 1 entries\n", ""), (rc, stdout, stderr))
        os.remove(self.path("big.exe"))
        self.write("a.txt", b"a")
        rc, stdout, stderr = self.run_tool("build", "--quiet", "--launcher", "Ostrel.exe", "--out", "pkg.exe", "a.txt")
        self.assertEqual((0, "", ""), (rc, stdout, stderr))
        self.assertEqual(b"a", parse_layout(self.read("pkg.exe"))[1][0]["data"])
        # Problems are still told.
        rc, stdout, stderr = self.run_tool("build", "--quiet", "--launcher", "Ostrel.exe", "--out", "pkg.exe", "b.txt")
        self.assertEqual((1, "", "ostrel-pack: b.txt: no such file\n"), (rc, stdout, stderr))

    def test_slash_question_shows_the_usage_on_windows(self):
        rc, stdout, stderr = self.run_tool("/?")
        if UNDER_WINE:
            self.assertEqual((0, ""), (rc, stderr))
            self.assertIn("ostrel-pack build [--quiet] --launcher LAUNCHER --out PACKAGE FILE...", stdout)
        else:
            # Elsewhere "/?" is a file name, and no command.
            self.assertEqual((2, "ostrel-pack: unknown command /? (see ostrel-pack --help)\n"), (rc, stderr))


class Interrupted(ToolCase):
    """A build stopped by a signal in the middle of a large entry leaves nothing in
    the output folder, and an existing package there as it was. Under Wine, SIGINT
    reaches the Windows build as Ctrl-C, through its console handler."""

    BIG = 1 << 30  # sparse: read back at memory speed, written for real
    # Ctrl-C ends a Windows program with STATUS_CONTROL_C_EXIT; Wine passes on its low byte.
    WINDOWS_INTERRUPTED = 0xC000013A & 0xFF

    def wait_for_temporary(self, process, folder, known):
        """The temporary file once it holds more than the launcher, or None when the
        build ended first."""
        deadline = time.monotonic() + 60
        while process.poll() is None and time.monotonic() < deadline:
            for name in os.listdir(folder):
                if name not in known:
                    try:
                        if os.path.getsize(os.path.join(folder, name)) > (1 << 20):
                            return name
                    except FileNotFoundError:
                        pass
            time.sleep(0.001)
        return None

    def test_signal_in_the_middle_of_a_build_leaves_nothing(self):
        launcher = self.write("Ostrel.exe", fake_pe())
        with open(self.path("big.bin"), "wb") as f:
            f.truncate(self.BIG)
        out = self.path("out")
        os.mkdir(out)
        self.write(os.path.join("out", "pkg.exe"), b"previous")
        signals = [signal.SIGINT] if UNDER_WINE else [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
        for number in signals:
            with self.subTest(signal=number.name):
                process = subprocess.Popen(TOOL + ["build", "--launcher", launcher, "--out",
                                                   os.path.join("out", "pkg.exe"), "big.bin"],
                                           cwd=self.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                try:
                    temporary = self.wait_for_temporary(process, out, {"pkg.exe"})
                    self.assertIsNotNone(temporary, "the build ended before it could be interrupted")
                    self.assertTrue(temporary.startswith("pkg.exe."), temporary)
                    process.send_signal(number)
                    expected = self.WINDOWS_INTERRUPTED if UNDER_WINE else -number
                    self.assertEqual(expected, process.wait(timeout=60), process.stderr.read())
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                    process.stderr.close()
                self.assertEqual(["pkg.exe"], os.listdir(out))
                self.assertEqual(b"previous", self.read(os.path.join("out", "pkg.exe")))


class StrippedLauncher(ToolCase):
    """A stripped MinGW launcher (the release's) keeps a string table for its long
    section names (.eh_frame, .gnu_debuglink) behind its sections, with no symbols
    before it: that is part of its image, not appended data."""

    def test_string_table_without_symbols(self):
        image = bytearray(fake_pe())
        struct.pack_into("<II", image, 64 + 12, len(image), 0)  # symbol table: none, then strings
        strings = struct.pack("<I", 4 + 25) + b".eh_frame\0.gnu_debuglink\0"
        self.write("stripped.exe", bytes(image) + strings)
        self.write("appended.exe", bytes(image) + strings + b"\0" * 7)
        self.write("setup.msi", b"msi")
        self.build("stripped.exe", ["setup.msi"], out="package.exe")
        head, entries, _, _, _ = parse_layout(self.read("package.exe"))
        self.assertEqual(bytes(image) + strings, head)
        self.assertEqual(b"msi", entries[0]["data"])
        rc, _, stderr = self.run_tool("build", "--launcher", "appended.exe", "--out", "out.exe", "setup.msi")
        self.assertEqual(1, rc)
        self.assertIn("carries 7 bytes appended behind its image", stderr)


class Hostile(ToolCase):
    """Packages no builder writes: nothing outside DIR, no partial file, no trust in sizes."""

    def package(self, entries, trailer_first=None, cut=0):
        image = fake_pe()
        body = b"".join(header(count, index, size, size, name) + data
                        for count, index, size, name, data in entries)
        data = image + body
        data += b"\xff" * ((-(len(data) + HEADER)) % 16)
        data += header(0, 1, len(image) if trailer_first is None else trailer_first, len(image), "Ostrel.exe")
        return self.write("hostile.exe", data[:len(data) - cut])

    def test_hostile_packages(self):
        good = (3, 2, 5, "good.txt", b"hello")
        evil = b"evil!"
        cases = [
            # (case, entries, package options, files extract writes)
            ("parent folder", [good, (3, 3, 5, "..\\evil.txt", evil), (3, 4, 5, "../evil2.txt", evil)], {},
             ["good.txt"]),
            ("absolute path", [good, (3, 3, 5, self.path("evil.txt"), evil),
                               (3, 4, 5, "C:\\evil.txt", evil)], {}, ["good.txt"]),
            ("device and stream", [good, (3, 3, 5, "CON", evil), (3, 4, 5, "good.txt:ads", evil)], {},
             ["good.txt"]),
            ("no NUL in the name", [good, (3, 3, 5, b"n" * 260, evil), (3, 4, 0, "empty", b"")], {},
             ["empty", "good.txt"]),
            # The good entry in front of a damaged one is still written.
            ("truncated entry", [good, (2, 3, 4096, "big.bin", b"\x00" * 100)], {}, ["good.txt"]),
            ("huge size", [good, (2, 3, 1 << 62, "huge.bin", b"\x00" * 10)], {}, ["good.txt"]),
            # No trailer left: nothing is trusted.
            ("cut short", [good, (2, 3, 2000, "tail.bin", b"\x01" * 2000)], {"cut": 500}, []),
        ]
        for label, entries, options, expected in cases:
            with self.subTest(case=label):
                shutil.rmtree(self.path("out"), True)
                package = self.package(entries, **options)
                before = sorted(os.listdir(self.dir))
                rc, stdout, stderr = self.run_tool("extract", package, "out")
                self.assertEqual(1, rc, stdout + stderr)
                self.assertIn("ostrel-pack: error: ", stderr)
                written = sorted(os.listdir(self.path("out"))) if os.path.isdir(self.path("out")) else []
                self.assertEqual(expected, written)
                self.assertEqual(before, sorted(n for n in os.listdir(self.dir) if n != "out"), "written beside DIR")
                self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.dir), "evil.txt")))
                self.assertEqual(1, self.run_tool("list", package)[0])
                rc, stdout, _ = self.run_tool("verify", package)
                self.assertEqual(1, rc)
                self.assertIn("layout     UNSOUND", stdout)


class ExtractTargets(ToolCase):
    """extract never replaces the package it reads, whatever the names say (judged by
    which file is open), nor a device, FIFO or socket; the other entries are written."""

    def package_holding_itself(self):
        self.write("Ostrel.exe", fake_pe())
        os.mkdir(self.path("in"))
        files = [self.write(os.path.join("in", "pkg.exe"), b"inner"), self.write(os.path.join("in", "a.txt"), b"a")]
        return self.read(self.build("Ostrel.exe", files, out="pkg.exe"))

    def test_the_package_being_read_is_never_replaced(self):
        package = self.package_holding_itself()
        for folder in ("sub", "hard"):
            os.mkdir(self.path(folder))
        os.link(self.path("pkg.exe"), self.path(os.path.join("hard", "pkg.exe")))
        os.symlink("pkg.exe", self.path("soft.exe"))
        cases = [
            # (package as given, DIR or None for the current folder, the name refused)
            ("pkg.exe", [], "./pkg.exe"),
            ("pkg.exe", ["."], "./pkg.exe"),
            ("pkg.exe", ["sub/.."], "sub/../pkg.exe"),
            (self.path("pkg.exe"), [self.dir], os.path.join(self.dir, "pkg.exe")),
            ("soft.exe", ["."], "./pkg.exe"),
            # Another name of the same file.
            ("pkg.exe", ["hard"], "hard/pkg.exe"),
        ]
        for given, folder, refused in cases:
            with self.subTest(package=given, dir=folder):
                if os.path.exists(self.path("a.txt")):
                    os.remove(self.path("a.txt"))
                rc, stdout, stderr = self.run_tool("extract", given, *folder)
                self.assertEqual(1, rc, stdout + stderr)
                self.assertEqual('ostrel-pack: refused entry 1 ("pkg.exe"): %s is the package being read; extract '
                                 'it into another folder\n' % refused, stderr.replace("\\", "/"))
                self.assertEqual(package, self.read("pkg.exe"))
                self.assertEqual(os.stat(self.path("pkg.exe")).st_ino, os.stat(self.path(os.path.join("hard", "pkg.exe"))).st_ino)
                self.assertEqual(b"a", self.read(os.path.join(folder[0] if folder else ".", "a.txt")))
        if UNDER_WINE:
            return  # Wine shows a Unix link to Windows programs as the file it leads to
        # A link there that leads to the package is replaced, not followed: the package stays.
        os.mkdir(self.path("linked"))
        os.symlink(self.path("pkg.exe"), self.path(os.path.join("linked", "pkg.exe")))
        rc, stdout, stderr = self.run_tool("extract", "pkg.exe", "linked")
        self.assertEqual(0, rc, stderr)
        self.assertEqual(b"inner", self.read(os.path.join("linked", "pkg.exe")))
        self.assertEqual(package, self.read("pkg.exe"))

    def test_no_device_fifo_or_socket_is_replaced(self):
        self.package_holding_itself()
        os.mkdir(self.path("out"))
        os.mkfifo(self.path(os.path.join("out", "a.txt")))
        rc, stdout, stderr = self.run_tool("extract", "pkg.exe", "out")
        refusal = ("out/a.txt: cannot replace the existing file: Access denied" if UNDER_WINE  # as for --out
                   else 'refused entry 2 ("a.txt"): out/a.txt is a device, FIFO or socket, which extract never replaces')
        self.assertEqual((1, "           5  pkg.exe\n", "ostrel-pack: %s\n" % refusal),
                         (rc, stdout, stderr.replace("\\", "/")))
        self.assertEqual(["a.txt", "pkg.exe"], sorted(os.listdir(self.path("out"))))
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path(os.path.join("out", "a.txt"))).st_mode))
        self.assertEqual(b"inner", self.read(os.path.join("out", "pkg.exe")))


class Numbering(ToolCase):
    """verify's findings name entries by the numbers its listing shows."""

    def test_findings_use_the_listing_numbers(self):
        image = fake_pe()
        # The third one's index field is wrong (a warning) and its name repeats the first's (an error).
        entries = [(3, 2, 5, 5, "a.txt", b"hello"), (3, 3, 2, 7, "b.txt", b"hi"), (3, 9, 1, 8, "A.TXT", b"!")]
        data = image + b"".join(header(c, i, size, running, n) + d for c, i, size, running, n, d in entries)
        data += b"\xff" * ((-(len(data) + HEADER)) % 16) + header(0, 1, len(image), len(image), "Ostrel.exe")
        self.write("dup.exe", data)
        rc, stdout, _ = self.run_tool("verify", "dup.exe")
        self.assertEqual(1, rc)
        listed = {line.split()[0]: line.split()[2] for line in stdout.splitlines() if line[:1] == " "}
        self.assertEqual({"1": "a.txt", "2": "b.txt", "3": "A.TXT"}, listed)
        findings = [line for line in stdout.splitlines() if line.startswith(("error: ", "warning: "))]
        self.assertEqual(['warning: entry 3 ("A.TXT"): index field 9, expected 4',
                          'error: entry 3 ("A.TXT"): same name as entry 1; the launcher would overwrite it'],
                         findings)

    def test_no_archive_says_why_that_may_be(self):
        image = fake_pe()
        # What is left of a package whose download stopped: zeros where the trailer was.
        self.write("cut.exe", image + b"\0" * 4096)
        for command in ("verify", "list"):
            rc, stdout, stderr = self.run_tool(command, "cut.exe")
            self.assertEqual(1, rc)
            prefix = "ostrel-pack: " if command == "list" else ""
            self.assertIn(prefix + "error: the file is probably cut short; download or copy it again\n" +
                          prefix + "       the trailer at offset 4836 gives 0 as the first entry's offset, so no "
                          "archive is found; the file has 5120 bytes\n", stdout + stderr)


class CutShort(ToolCase):
    """A package cut anywhere (a download or copy that stopped) is reported as such,
    in words a user can act on, with the figures that show it on a second line."""

    TEXT = "error: the file is probably cut short; download or copy it again\n"

    def test_cut_at_several_points(self):
        self.write("Ostrel.exe", fake_pe())
        self.write("a.txt", b"\x01" * 600)
        self.write("b.bin", b"\x02" * 3000)
        whole = self.read(self.build("Ostrel.exe", ["a.txt", "b.bin"]))
        first_data = 1024 + HEADER
        cases = [
            # (case, bytes left, the second line; None: only its end is certain)
            ("inside the launcher image", whole[:700],
             "the launcher image's headers and sections reach offset 1024; the file has 700 bytes"),
            ("just behind the launcher image", whole[:1124],
             "100 bytes follow the launcher image (which ends at offset 1024), too few for the 284-byte trailer; "
             "the file has 1124 bytes"),
            ("inside the first entry", whole[:first_data + 400],
             "the trailer at offset 1424 gives 72340172838076673 as the first entry's offset, behind the trailer "
             "itself; the file has 1708 bytes"),
            ("inside the second entry", whole[:len(whole) - 1000], None),
            ("one byte short", whole[:-1], None),
            ("zeros where the end was", whole[:first_data + 400] + b"\0" * (len(whole) - first_data - 400),
             "the trailer at offset %d gives 0 as the first entry's offset, so no archive is found; the file "
             "has %d bytes" % (len(whole) - HEADER, len(whole))),
        ]
        for label, data, figures in cases:
            with self.subTest(case=label):
                self.write("cut.exe", data)
                rc, stdout, _ = self.run_tool("verify", "cut.exe")
                self.assertEqual(1, rc, stdout)
                self.assertIn("layout     UNSOUND", stdout)
                lines = stdout.splitlines()
                self.assertIn(self.TEXT.rstrip("\n"), lines, stdout)
                second = lines[lines.index(self.TEXT.rstrip("\n")) + 1]
                self.assertEqual("       ", second[:7], stdout)
                if figures is not None:
                    self.assertEqual(figures, second[7:])
                else:
                    self.assertRegex(second, r"; the file has %d bytes( \(.*\))?$" % len(data))
                # No other error for the same cause; the figures are named, not bare.
                self.assertEqual(1, sum(line.startswith("error: ") for line in lines), stdout)
                rc, _, stderr = self.run_tool("list", "cut.exe")
                self.assertEqual(1, rc)
                self.assertIn("ostrel-pack: " + self.TEXT + "ostrel-pack:        " + second[7:] + "\n", stderr)


def main():
    global TOOL, LAUNCHERS, UNDER_WINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="command that runs ostrel-pack")
    parser.add_argument("--launcher", action="append", default=[], help="a built Ostrel.exe")
    args, rest = parser.parse_known_args()
    TOOL = shlex.split(args.tool)
    UNDER_WINE = TOOL[0].endswith(("wine", "wine64"))
    for path in [TOOL[-1]] + args.launcher:
        if not os.path.isfile(path):
            sys.exit("missing: %s (build it first: scripts/test.sh)" % path)
    LAUNCHERS = [os.path.abspath(p) for p in args.launcher]
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
