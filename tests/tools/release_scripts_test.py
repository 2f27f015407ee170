#!/usr/bin/env python3
"""The packaging scripts refuse what they cannot use before they build anything:
scripts/release.sh checks its options, payload, seed, key and certificate before
setup.sh and the first cmake; scripts/demo-packages.sh names what it takes.

  release_scripts_test.py

Each script runs from a copy of the checkout's scripts folder whose setup.sh, and a
cmake put first on PATH, only note that they were reached: a check that comes too
late shows as a note, and nothing is ever built."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CMAKE_STOPPED = 3  # the stand-in cmake's exit code


def write(path, data=b""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def stub(path, note, code):
    """A program that appends its name to the notes file and exits with code."""
    write(path, ('#!/bin/sh\necho %s >> "$NOTES"\nexit %d\n' % (note, code)).encode())
    os.chmod(path, 0o755)


class ScriptCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="release-scripts-test.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.top = os.path.join(self.dir, "checkout")
        os.makedirs(os.path.join(self.top, "scripts"))
        for script in ("release.sh", "demo-packages.sh"):
            shutil.copy2(os.path.join(TOP, "scripts", script), os.path.join(self.top, "scripts"))
        stub(os.path.join(self.top, "scripts", "setup.sh"), "setup.sh", 0)
        self.bin = os.path.join(self.dir, "bin")
        stub(os.path.join(self.bin, "cmake"), "cmake", CMAKE_STOPPED)
        self.notes = os.path.join(self.dir, "notes")

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def run_script(self, script, *args, env=None):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], NOTES=self.notes,
                   SOURCE_DATE_EPOCH="1700000000", TMPDIR=self.dir, **(env or {}))
        done = subprocess.run([os.path.join(self.top, "scripts", script)] + list(args), cwd=self.dir,
                              capture_output=True, env=env, timeout=120)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def reached(self):
        """The stand-ins that ran, in order."""
        if not os.path.exists(self.notes):
            return []
        with open(self.notes) as f:
            return f.read().split()


class Release(ScriptCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("openssl"):
            raise AssertionError("openssl is missing (scripts/setup.sh installs it)")
        cls.keys = tempfile.mkdtemp(prefix="release-scripts-keys.")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2", "-nodes",
                        "-subj", "/CN=release script test", "-keyout", os.path.join(cls.keys, "key.pem"),
                        "-out", os.path.join(cls.keys, "cert.pem")], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.keys, True)

    def payload(self, names, folder="payload"):
        for name in names:
            write(self.path(folder, name), b"data")
        os.makedirs(self.path(folder), exist_ok=True)
        return self.path(folder)

    def test_inputs_are_checked_before_anything_is_built(self):
        key, cert = os.path.join(self.keys, "key.pem"), os.path.join(self.keys, "cert.pem")
        full = ["setup.msi", "run.bat", "setup.ini", "uninst.iss"]
        seed = write(self.path("seed.txt"), b"ab" * 32 + b"\n")
        short_seed = write(self.path("short-seed.txt"), b"ab" * 31 + b"\n")
        garbage = write(self.path("garbage.pem"), b"not a key\n")
        self.payload(full, "linked")
        os.symlink(write(self.path("elsewhere.txt")), self.path("linked", "extra.txt"))
        os.makedirs(self.path("nested", "sub"))
        self.payload(full, "nested")
        cases = [
            # (what, arguments besides OUT_DIR, exit code, the one line on stderr)
            ("no setup.msi", ["--payload", self.payload(full[1:], "p1")], 1, "release: the payload lacks setup.msi"),
            ("no uninst.iss", ["--payload", self.payload(full[:3], "p2")], 1,
             "release: the payload lacks uninst.iss"),
            ("empty payload", ["--payload", self.payload([], "p3")], 1, "release: the payload lacks setup.msi"),
            ("a folder in it", ["--payload", self.path("nested")], 1,
             "release: %s: the payload holds plain files only" % self.path("nested", "sub")),
            ("a link in it", ["--payload", self.path("linked")], 1,
             "release: %s: the payload holds plain files only" % self.path("linked", "extra.txt")),
            ("its own checker", ["--payload", self.payload(full + ["Vetrago.exe"], "p4")], 1,
             "release: %s holds a Vetrago.exe; the release packs the checker it builds" % self.path("p4")),
            ("no payload folder", ["--payload", self.path("missing")], 2,
             "release: %s: no such folder" % self.path("missing")),
            ("seed too short", ["--seed-file", short_seed], 2,
             "release: %s: DCODE_SEED_HEX must be 64 hexadecimal digits" % short_seed),
            ("seed file missing", ["--seed-file", self.path("none.txt")], 2,
             "release: %s: no such file" % self.path("none.txt")),
            ("name with a folder", ["--name", "dist/p.exe"], 2,
             "release: --name dist/p.exe: a file name, not a path (the package goes into OUT_DIR)"),
            ("key without certificate", ["--key", key], 2, "release: --key and --cert go together"),
            ("key unreadable", ["--key", garbage, "--cert", cert], 2,
             "release: %s: not a private key openssl can read (PEM; with --pass-file when it has a pass "
             "phrase)" % garbage),
            ("certificate unreadable", ["--key", key, "--cert", key], 2, "release: %s: holds no PEM certificate" % key),
        ]
        for what, args, code, message in cases:
            with self.subTest(what):
                if os.path.exists(self.notes):
                    os.remove(self.notes)
                out = self.path("out-" + what.replace(" ", "-"))
                rc, _, stderr = self.run_script("release.sh", *args, out)
                self.assertEqual((code, message + "\n"), (rc, stderr))
                self.assertEqual([], self.reached(), "checked only after setup or a build started")
                self.assertFalse(os.path.exists(out))

        # Everything usable: the run goes on to setup.sh and the first build.
        if os.path.exists(self.notes):
            os.remove(self.notes)
        rc, _, stderr = self.run_script("release.sh", "--payload", self.payload(full, "good"), "--seed-file", seed,
                                        "--key", key, "--cert", cert, "--name", "p.exe", self.path("out-good"))
        self.assertEqual(CMAKE_STOPPED, rc, stderr)
        self.assertEqual(["setup.sh", "cmake"], self.reached())


    def test_what_is_checked_is_what_is_packed(self):
        """A user who can write the payload folder swaps a checked file for a link to a
        root-only file just before it is copied: nothing behind the link may reach the
        package. The swap is made by a cp put first on PATH, so it lands between the
        check and the copy every time instead of winning a race now and then."""
        key, cert = os.path.join(self.keys, "key.pem"), os.path.join(self.keys, "cert.pem")
        payload = self.payload(["setup.msi", "run.bat", "setup.ini", "uninst.iss", "extra.txt"])
        secret = write(self.path("secret.txt"), b"root only")
        # What the builds would leave, and stand-ins for the programs that run after them.
        build = self.path("build")
        for program in ("launcher/Ostrel", "checker/Vetrago"):
            for ending in (".exe", ".pdb", ".debug"):
                write(os.path.join(build, "win32", program + ending), b"program")
        packed = self.path("packed")
        write(os.path.join(build, "host", "tools", "ostrel-pack", "ostrel-pack"),
              b'#!/bin/sh\n[ "$1" = build ] || exit 0\nout=$5; shift 5\nmkdir -p "$PACKED"\n'
              b'for f; do cat "$f" > "$PACKED/${f##*/}"; done\n: > "$out"\n')
        write(os.path.join(self.bin, "osslsigncode"),
              b'#!/bin/sh\nwhile [ $# -gt 0 ]; do case $1 in -in) in=$2 ;; -out) out=$2 ;; esac; shift; done\n'
              b'cat "$in" > "$out"\n')
        for program in (os.path.join(build, "host", "tools", "ostrel-pack", "ostrel-pack"),
                        os.path.join(self.bin, "osslsigncode")):
            os.chmod(program, 0o755)
        stub(os.path.join(self.bin, "cmake"), "cmake", 0)
        env = dict(PACKED=packed, PAYLOAD=payload, SECRET=secret, SWAPPED=self.path("swapped"),
                   REAL_CP=shutil.which("cp"))
        args = ["--payload", payload, "--key", key, "--cert", cert, "--build-dir", build, "--name", "p.exe"]

        # Untouched, the payload is packed as it is: the stand-ins reach the package.
        rc, _, stderr = self.run_script("release.sh", *args, self.path("out-plain"), env=env)
        self.assertEqual(0, rc, stderr)
        self.assertEqual(["Vetrago.exe", "extra.txt", "run.bat", "setup.ini", "setup.msi", "uninst.iss"],
                         sorted(os.listdir(packed)))
        shutil.rmtree(packed)

        write(os.path.join(self.bin, "cp"),
              b'#!/bin/sh\nfor a; do\n  case ${a%/.} in "$PAYLOAD"|"$PAYLOAD/extra.txt")\n'
              b'    [ -e "$SWAPPED" ] || { : > "$SWAPPED"; rm "$PAYLOAD/extra.txt"; '
              b'ln -s "$SECRET" "$PAYLOAD/extra.txt"; } ;;\n  esac\ndone\nexec "$REAL_CP" "$@"\n')
        os.chmod(os.path.join(self.bin, "cp"), 0o755)
        out = self.path("out-swapped")
        rc, _, stderr = self.run_script("release.sh", *args, out, env=env)
        self.assertTrue(os.path.exists(self.path("swapped")), "the swap was never made")
        self.assertEqual((1, "release: %s: the payload holds plain files only\n" % os.path.join(payload, "extra.txt")),
                         (rc, stderr))
        self.assertFalse(os.path.exists(packed), "a package was built")
        self.assertFalse(os.path.exists(os.path.join(out, "p.exe")))


class DemoPackages(ScriptCase):
    USAGE = "usage: scripts/demo-packages.sh BUILD_TREE OUT_DIR   (e.g. build/win64 build/demo)\n"

    def test_usage_and_missing_inputs(self):
        for args in ([], ["build/win64"], ["build/win64", "out", "more"]):
            with self.subTest(args=args):
                self.assertEqual((2, "", self.USAGE), self.run_script("demo-packages.sh", *args))
        self.assertEqual((0, self.USAGE, ""), self.run_script("demo-packages.sh", "--help"))
        rc, stdout, stderr = self.run_script("demo-packages.sh", self.path("tree"), self.path("out"))
        self.assertEqual((1, ""), (rc, stdout))
        self.assertRegex(stderr, r"^demo-packages: \S+: missing \(build the host tree and %s first\)\n$"
                         % self.path("tree"))
        self.assertFalse(os.path.exists(self.path("out")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
