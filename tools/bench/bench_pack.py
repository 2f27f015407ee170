#!/usr/bin/env python3
"""Package-build benchmark (started by scripts/bench-pack.sh): `ostrel-pack build`
on many small files against `cat` of the same bytes (the launcher and every file,
in the same order, into one file), natively.

For each count of files, each round runs cat, then ostrel-pack (paired runs), in
the payload folder with relative names, so both get the same argument list. Reported
per method: wall time and CPU time (user + system, from the child's rusage), minimum
and median over the rounds, and the ratio of the CPU medians. ostrel-pack also
flushes its output to disk before renaming it; cat does not, which shows in the
wall time only."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def make_payload(folder, count, size):
    os.makedirs(folder, exist_ok=True)
    names = ["f%06d.bin" % i for i in range(count)]
    for name in names:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(os.urandom(size))
    return names


def timed(cmd, cwd, stdout=None):
    """(wall seconds, CPU seconds) of one process, which must succeed."""
    start = time.monotonic()
    process = subprocess.Popen(cmd, cwd=cwd, stdout=stdout or subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError("%s exited with %d" % (cmd[0], process.returncode))
    return wall, usage.ru_utime + usage.ru_stime


def bench(args, count):
    folder = os.path.join(args.work, "payload%d" % count)
    names = make_payload(folder, count, args.size)
    launcher = os.path.abspath(args.launcher)
    results = {"cat": [], "ostrel-pack": []}
    for _ in range(args.runs):
        with open(os.path.join(args.work, "cat.out"), "wb") as out:
            results["cat"].append(timed(["cat", launcher] + names, folder, stdout=out))
        results["ostrel-pack"].append(timed([os.path.abspath(args.pack), "build", "--launcher", launcher, "--out",
                                             os.path.join(args.work, "pkg.exe")] + names, folder))
    shutil.rmtree(folder, True)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pack", required=True, help="native ostrel-pack")
    parser.add_argument("--launcher", required=True, help="an unsigned Ostrel.exe")
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=5, help="paired rounds per count")
    parser.add_argument("--size", type=int, default=512, help="bytes per file")
    parser.add_argument("--counts", type=int, nargs="+", default=[10000, 50000])
    args = parser.parse_args()
    print("files   method         wall min  wall median   CPU min  CPU median   (%d paired runs, %d bytes each)"
          % (args.runs, args.size))
    verdicts = []
    for count in args.counts:
        results = bench(args, count)
        for method, runs in results.items():
            walls, cpus = [w for w, _ in runs], [c for _, c in runs]
            print("%-7d %-12s %10.3f %12.3f %9.3f %11.3f" % (count, method, min(walls), statistics.median(walls),
                                                               min(cpus), statistics.median(cpus)))
        cpu = lambda m: statistics.median(c for _, c in results[m])
        # Clock ticks make a cat of small inputs cost 0 to 0.01 s; a floor keeps the
        # ratio meaningful.
        ratio = cpu("ostrel-pack") / max(cpu("cat"), 0.01)
        verdicts.append("target: %d files within 2x of cat (CPU): %.2fx, %s" %
                        (count, ratio, "met" if ratio <= 2.0 else "MISSED"))
    for line in verdicts:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
