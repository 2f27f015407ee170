#!/usr/bin/env python3
"""Runs the `sh` blocks of README.md as written, in order, as one bash script with
-e -u and pipefail, in a scratch folder where the build trees appear as build/ and
scripts/ and tests/ are the checkout's. Output the README's commands write to
build/ (the demo payload) stays in the scratch folder.

  readme_commands.py --readme README.md --tree win32=DIR --tree host=DIR ...
                     [--stdin LINE] [--expect-output TEXT]"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```sh\n(.*?)^```$", re.MULTILINE | re.DOTALL)


def shell_blocks(readme):
    with open(readme, encoding="utf-8") as f:
        return FENCE.findall(f.read())


def scratch_folder(top, trees):
    folder = tempfile.mkdtemp(prefix="zivo-readme.")
    for name in ("scripts", "tests"):
        os.symlink(os.path.join(top, name), os.path.join(folder, name))
    os.mkdir(os.path.join(folder, "build"))
    for name, tree in trees.items():
        os.symlink(os.path.abspath(tree), os.path.join(folder, "build", name))
    return folder


def stop_wine_prefixes(folder):
    """Ends the wineserver of any prefix the commands made in the scratch folder (the
    Wine recipe stops its own; a command that failed before it would leave it)."""
    for root, dirs, _ in os.walk(folder):
        if "drive_c" in dirs:
            subprocess.run(["/usr/lib/wine/wineserver64", "-k"], env=dict(os.environ, WINEPREFIX=root),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            dirs[:] = []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--tree", action="append", default=[], help="NAME=DIR, seen as build/NAME")
    parser.add_argument("--stdin", default="", help="the line the commands read (a line end is added)")
    parser.add_argument("--expect-output", action="append", default=[], help="text the output must hold")
    args = parser.parse_args()
    blocks = shell_blocks(args.readme)
    if not blocks:
        print("%s holds no sh blocks" % args.readme)
        return 1
    trees = dict(tree.split("=", 1) for tree in args.tree)
    for name, tree in trees.items():
        if not os.path.isdir(tree):
            print("build/%s: %s is missing; build it first (scripts/test.sh)" % (name, tree))
            return 1
    top = os.path.dirname(os.path.abspath(args.readme))
    folder = scratch_folder(top, trees)
    try:
        script = "".join(blocks)
        # The commands' temporary folders (mktemp) go with the scratch folder.
        env = dict(os.environ, TMPDIR=folder)
        result = subprocess.run(["bash", "-euo", "pipefail", "-x", "-c", script], cwd=folder, env=env,
                                input=(args.stdin + "\n").encode(), capture_output=True, timeout=900)
        output = result.stdout.decode(errors="replace")
        trace = result.stderr.decode(errors="replace")
        print("%d sh blocks, %d lines, exit code %d" % (len(blocks), script.count("\n"), result.returncode))
        missing = [text for text in args.expect_output if text not in output]
        if result.returncode != 0 or missing:
            print(output)
            print(trace)
            for text in missing:
                print("the output lacks %r" % text)
            return 1
        return 0
    finally:
        stop_wine_prefixes(folder)
        shutil.rmtree(folder, True)


if __name__ == "__main__":
    sys.exit(main())
