#!/usr/bin/env python3
"""Drives dcode as release engineers do, natively or the Windows build under wine64,
and checks its texts with the openssl command rather than with dcode itself:

  dcode_cli_test.py --tool "/usr/lib/wine/wine64 .../dcode.exe" """
import argparse
import base64
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

TOOL = []
UNDER_WINE = False
VERSION = None
PHRASE = b"zivozaro-demo-deployment"
PASS_KEY = b"Vantelo Remote S".hex()


def run(*args, stdin=b"", env=None):
    """dcode's exit code, output and errors; DCODE_SEED is set only when env says so."""
    if env is None:
        env = {k: v for k, v in os.environ.items() if k != "DCODE_SEED"}
    done = subprocess.run(TOOL + list(args), input=stdin, capture_output=True, timeout=120, env=env)
    return done.returncode, done.stdout, done.stderr.decode(errors="replace")


def openssl(args, data):
    done = subprocess.run(["openssl"] + args, input=data, capture_output=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


def seed_of(phrase):
    return openssl(["enc", "-aes-128-ecb", "-nopad", "-K", PASS_KEY], phrase.ljust(32, b"\0")).hex()


def openssl_open(text, phrase):
    body = text.split(b":", 1)[1] if text[:1] == b"@" else text
    plain = openssl(["enc", "-d", "-aes-256-cbc", "-md", "sha1", "-a", "-A",
                     "-pass", "pass:" + phrase.decode()], body + b"\n")
    return base64.b64decode(plain)


class DcodeCli(unittest.TestCase):
    seed = seed_of(PHRASE)

    def test_seed_is_the_phrase_enciphered(self):
        for phrase in (b"p", PHRASE, b"q" * 31, b" spaced phrase\t"):
            code, out, err = run("seed", stdin=phrase + b"\n")
            self.assertEqual((code, err), (0, ""))
            self.assertEqual(out.strip().decode(), seed_of(phrase))
        for refused in (b"q" * 32, b""):
            code, out, err = run("seed", stdin=refused + b"\n")
            self.assertEqual((code, out), (1, b""))
            self.assertIn("1 to 31 bytes", err)

    def test_seed_phrase_sources(self):
        """The phrase from standard input (one line, its line end removed), from
        --phrase-file (its first line) or, with a warning, from the argument."""
        visible = "dcode: warning: a pass phrase on the command line is visible in process lists"
        with tempfile.TemporaryDirectory() as folder:
            def phrase_file(name, content):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(content)
                return ("Z:" if UNDER_WINE else "") + os.path.join(folder, name)

            cases = [
                ("stdin, LF", [], PHRASE + b"\n", None),
                ("stdin, CR LF", [], PHRASE + b"\r\n", None),
                ("stdin, no line end", [], PHRASE, None),
                ("stdin, only its first line", [], PHRASE + b"\nsecond line\n", None),
                ("file", ["--phrase-file", phrase_file("p1", PHRASE + b"\n")], b"", None),
                ("file, CR LF and blank lines", ["--phrase-file", phrase_file("p2", PHRASE + b"\r\n\n")], b"", None),
                ("argument", [PHRASE.decode()], b"ignored\n", visible),
            ]
            for what, args, stdin, warning in cases:
                code, out, err = run("seed", *args, stdin=stdin)
                self.assertEqual((code, out.strip().decode()), (0, self.seed), (what, err))
                if warning:
                    self.assertIn(warning, err, what)
                    self.assertIn("--phrase-file PATH", err, what)
                else:
                    self.assertEqual("", err, what)

            listed = phrase_file("p3", PHRASE + b"\nanother phrase\n")
            refusals = [
                # "-" would make a seed anyone can guess; it is not read as standard input either.
                (["-"], 2, '"-" is not taken as a pass phrase'),
                (["--phrase-file", listed], 1, "holds more than its first line; put the pass phrase alone on line 1"),
                (["--phrase-file", phrase_file("p4", PHRASE + b" " * 1024)], 1, "too long for a pass phrase file"),
                (["--phrase-file", listed + ".missing"], 1, "the pass phrase file cannot be read"),
                (["--phrase-file", listed, "p"], 2, "seed takes one pass phrase"),
                (["p", "q"], 2, "seed takes one pass phrase"),
                (["open", "--phrase-file", listed, "x"], 2, "--phrase-file is for dcode seed only"),
            ]
            for args, want, message in refusals:
                if args[0] == "open":
                    code, out, err = run(*args)
                else:
                    code, out, err = run("seed", *args, stdin=PHRASE + b"\n")
                self.assertEqual((code, out), (want, b""), args)
                self.assertIn(message, err, args)
            code, out, err = run("seed", stdin=b"x" * 2000 + b"\n")
            self.assertEqual((code, out), (1, b""))
            self.assertIn("longer than 1024 bytes", err)

    def test_seed_on_a_terminal_prompts_without_echo(self):
        if UNDER_WINE:
            self.skipTest("a Wine console on a pseudo-terminal is not a console")
        import pty  # POSIX only
        import select
        master, slave = pty.openpty()
        proc = None
        try:
            proc = subprocess.Popen(TOOL + ["seed"], stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            os.close(slave)
            slave = -1
            prompt = b""
            while not prompt.endswith(b"): "):
                chunk = os.read(proc.stderr.fileno(), 100)
                self.assertTrue(chunk, prompt)
                prompt += chunk
            self.assertEqual(b"dcode: pass phrase (one line, not shown): ", prompt)
            os.write(master, PHRASE + b"\n")
            out, err = proc.communicate(timeout=120)
            self.assertEqual((proc.returncode, out.strip().decode(), err), (0, self.seed, b"\n"))
            shown = b""
            while select.select([master], [], [], 0)[0]:
                try:
                    chunk = os.read(master, 1000)
                except OSError:  # the other side is closed
                    break
                if not chunk:
                    break
                shown += chunk
            self.assertNotIn(PHRASE, shown)
        finally:
            if proc is not None and proc.poll() is None:
                proc.kill()
                proc.communicate()
            if slave >= 0:
                os.close(slave)
            os.close(master)

    def test_sealed_texts_open_with_openssl(self):
        value = b"Cloud proxy secret 42"
        for args, stdin in ((["seal", "--seed", self.seed, value.decode()], b""),
                            (["seal", "--seed", self.seed], value + b"\r\n"),
                            (["seal", "--seed", self.seed, "-"], value + b"\n")):
            code, out, err = run(*args, stdin=stdin)
            self.assertEqual(code, 0, err)
            text = out.rstrip(b"\r\n")
            self.assertTrue(text.startswith(b"@SO:U2FsdGVkX1"), text)
            self.assertLessEqual(len(text), 255)
            self.assertEqual(openssl_open(text, PHRASE), value)
            code, out, err = run("open", "--seed", self.seed, text.decode())
            self.assertEqual((code, out), (0, value + b"\n"), err)

    def test_opens_openssl_envelopes(self):
        value = "Grüße".encode()
        envelope = openssl(["enc", "-aes-256-cbc", "-md", "sha1", "-salt", "-a", "-A",
                            "-pass", "pass:" + PHRASE.decode()], base64.b64encode(value)).strip()
        for text in (envelope, b"@SX:" + envelope, b"@SO:" + envelope):
            code, out, err = run("open", "--seed", self.seed, text.decode())
            self.assertEqual((code, out), (0, value + b"\n"), err)
        code, out, err = run("open", "--seed", seed_of(b"another-phrase"), envelope.decode())
        self.assertEqual((code, out), (1, b""))
        self.assertIn("does not decipher", err)

    def test_refusals(self):
        cases = [
            (["seal", "--seed", self.seed, "x" * 118], 1, "at most 117 bytes"),
            (["seal", "--seed", self.seed, ""], 1, "empty"),
            (["seal", "--seed", self.seed[:-1], "v"], 1, "64 hexadecimal digits"),
            (["seal", "--seed", self.seed[:-1] + "g", "v"], 1, "64 hexadecimal digits"),
            (["open", "--seed", self.seed, "!!!!"], 1, "no Base64"),
            (["seal", "v"], 2, "--seed"),
            (["open", "--seed", self.seed], 2, "one text"),
            (["frobnicate"], 2, "unknown command"),
            ([], 2, "no command"),
        ]
        for args, want, message in cases:
            code, out, err = run(*args)
            self.assertEqual((code, out), (want, b""), args)
            self.assertIn(message, err, args)
        code, out, err = run("seal", "--seed", self.seed, "x" * 117)
        self.assertEqual(code, 0, err)
        code, out, err = run("seal", "--seed", self.seed, stdin=b"a\0b")
        self.assertEqual(code, 1)
        self.assertIn("zero byte", err)
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        self.assertIn(b"read-protected", out)

    def test_seed_from_a_file_or_the_environment(self):
        value = b"kept out of process lists"
        with tempfile.TemporaryDirectory() as folder:
            seed_file = os.path.join(folder, "seed.txt")
            with open(seed_file, "w") as f:
                f.write(self.seed + "\n")
            seed_path = ("Z:" if UNDER_WINE else "") + seed_file
            code, out, err = run("seal", "--seed-file", seed_path, value.decode())
            self.assertEqual(code, 0, err)
            text = out.strip()
            self.assertEqual(openssl_open(text, PHRASE), value)
            with_seed = dict(os.environ, DCODE_SEED=self.seed)
            code, out, err = run("open", text.decode(), env=with_seed)
            self.assertEqual((code, out), (0, value + b"\n"), err)
            code, out, err = run("seal", env=with_seed, stdin=value)
            self.assertEqual(code, 0, err)
            self.assertEqual(openssl_open(out.strip(), PHRASE), value)
            # The command line wins over the environment.
            other = dict(os.environ, DCODE_SEED=seed_of(b"another-phrase"))
            for args in (["--seed", self.seed], ["--seed-file", seed_path]):
                code, out, err = run("open", *args, text.decode(), env=other)
                self.assertEqual((code, out), (0, value + b"\n"), (args, err))

            with open(os.path.join(folder, "bad.txt"), "w") as f:
                f.write("not a seed\n")
            bad_path = ("Z:" if UNDER_WINE else "") + os.path.join(folder, "bad.txt")
            cases = [
                (["open", "--seed", self.seed, "--seed-file", seed_path, "x"], None, 2, "give the seed once"),
                (["open", "--seed-file", seed_path, "--seed-file", seed_path, "x"], None, 2, "--seed-file needs one value"),
                (["open", "--seed-file"], None, 2, "--seed-file needs one value"),
                (["seed", "--seed-file", seed_path, "p"], None, 2, "seed takes one pass phrase"),
                (["read-protected", "--seed-file", seed_path], None, 2, "takes no arguments"),
                (["open", "x"], None, 2, "--seed-file PATH or DCODE_SEED"),
                (["open", "x"], dict(os.environ, DCODE_SEED=""), 2, "--seed-file PATH or DCODE_SEED"),
                (["open", "--seed-file", seed_path + ".missing", "x"], None, 1, "seed file cannot be read"),
                (["open", "--seed-file", bad_path, "x"], None, 1, "seed (from the seed file) must be 64"),
                (["open", "x"], dict(os.environ, DCODE_SEED="12ab"), 1, "seed (from DCODE_SEED) must be 64"),
            ]
            for args, env, want, message in cases:
                code, out, err = run(*args, env=env)
                self.assertEqual((code, out), (want, b""), args)
                self.assertIn(message, err, args)

    def test_seed_file_is_its_first_line(self):
        """What --help says: the first line of a file of at most 1 KiB, blanks and
        line end around it removed; further lines must be blank."""
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        self.assertIn(b"  --seed-file PATH  the first line of a file of at most 1 KiB, blanks and\n"
                      b"                    line end around it removed; further lines must be blank\n", out)
        value = b"v"
        more = ": the seed file holds more than its first line; put the seed alone on line 1"
        cases = [
            # (file content, None when it opens, else what dcode says; ": ..." after the path)
            (self.seed.encode(), None),
            (self.seed.encode() + b"\r\n", None),
            (b"  " + self.seed.encode() + b"\t\n\n \r\n", None),
            (self.seed.upper().encode() + b"\n", None),
            (b"\n" + self.seed.encode() + b"\n", more),
            (self.seed.encode() + b"\n" + self.seed.encode() + b"\n", more),
            (self.seed.encode() + b"\n# release 3.4.6\n", more),
            (b"# release 3.4.6\n", "seed (from the seed file) must be 64 hexadecimal digits"),
            (b"", "seed (from the seed file) must be 64 hexadecimal digits"),
            (self.seed.encode() + b" " * 1000, ": too long for a seed file (over 1 KiB)"),
        ]
        sealed = run("seal", "--seed", self.seed, value.decode())[1].strip().decode()
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "seed.txt")
            shown = ("Z:" if UNDER_WINE else "") + path
            for content, message in cases:
                with open(path, "wb") as f:
                    f.write(content)
                code, out, err = run("open", "--seed-file", shown, sealed)
                if message is None:
                    self.assertEqual((code, out, err), (0, value + b"\n", ""), content)
                else:
                    self.assertEqual((code, out), (1, b""), content)
                    self.assertIn(shown + message if message[0] == ":" else message, err, content)
                    self.assertEqual(1, len(err.splitlines()), err)

    def test_version(self):
        code, out, err = run("--version")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.strip().decode(), "dcode " + VERSION)
        code, out, err = run("--version", "x")
        self.assertEqual((code, out), (2, b""))
        self.assertIn("--version takes no arguments", err)

    def test_no_configuration_file_is_read(self):
        # A configuration that would make libcrypto load a module (which does not
        # exist, so loading it would fail every command).
        with tempfile.TemporaryDirectory() as folder:
            conf = os.path.join(folder, "openssl.cnf")
            with open(conf, "w") as f:
                f.write("openssl_conf = init\n[init]\nproviders = prov\n[prov]\nplanted = planted\n"
                        "[planted]\nmodule = %s\nactivate = 1\n" % os.path.join(folder, "planted.dll"))
            env = dict(os.environ, OPENSSL_CONF=("Z:" if UNDER_WINE else "") + conf)
            code, out, err = run("seal", "--seed", self.seed, "v", env=env)
            self.assertEqual(code, 0, err)
            code, out, err = run("open", "--seed", self.seed, out.strip().decode(), env=env)
            self.assertEqual((code, out), (0, b"v\n"), err)

    def test_read_protected_needs_windows(self):
        if UNDER_WINE:
            self.skipTest("read back under Wine by the hand-over tests")
        code, out, err = run("read-protected")
        self.assertEqual((code, out), (1, b""))
        self.assertIn("Windows", err)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--expect-version", required=True, help="the release's file version")
    args, rest = parser.parse_known_args()
    TOOL = shlex.split(args.tool)
    VERSION = args.expect_version
    UNDER_WINE = "wine" in TOOL[0]
    unittest.main(argv=[sys.argv[0]] + rest)
