#!/usr/bin/env python3
"""Unpack benchmark under wine64 (started by scripts/bench-unpack.sh, which provides
the Wine prefix and server and keeps the RPC service and the desktop process for
the whole run): what a user waits for, as whole processes.

Each payload is put into a folder four ways, one after the other in every round
(paired runs), for --runs rounds:
  Ostrel    the package built from the payload, run as a user runs it (package
            mode): extraction, the command interpreter running the payload's
            one-line run.bat ("rem"), the wait for it and the deletion of the
            working folder.
  CopyFileW bench_copyfile.exe: CopyFileW of each file of the payload folder.
  NSIS      a silent NSIS installer (amd64-unicode stub, compression off).
  cp        the host's cp -r of the payload folder, without Wine.
Reported per method: minimum and median wall time, the median of the per-round
ratio to CopyFileW, and the peak resident set (GNU time's maximum; for Wine
processes it includes Wine's own libraries)."""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import time

NAMES = ["setup.msi", "run.bat", "setup.ini", "Vetrago.exe", "uninst.iss"]
MIB = 1 << 20
METHODS = ("Ostrel", "CopyFileW", "NSIS", "cp")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write_random(path, size):
    with open(path, "wb") as f:
        while size > 0:
            part = min(4 * MIB, size)
            f.write(os.urandom(part))
            size -= part


def make_payload(folder, total, count):
    """count incompressible files summing to total bytes; the five-entry payloads
    carry the names of a delivered package."""
    os.makedirs(folder, exist_ok=True)
    names = NAMES if count == len(NAMES) else ["run.bat"] + ["f%04d.bin" % i for i in range(1, count)]
    # The script the package runs, one command that does nothing, counts as one
    # entry; the other entries share the payload's bytes.
    with open(os.path.join(folder, "run.bat"), "w") as f:
        f.write("rem")
    data = [n for n in names if n != "run.bat"]
    share = total // len(data)
    for i, name in enumerate(data):
        write_random(os.path.join(folder, name), share if i < len(data) - 1 else total - share * (len(data) - 1))
    return [os.path.join(folder, n) for n in names]


def run(cmd, cwd):
    """(wall seconds, peak resident KiB) of one process."""
    report = os.path.join(cwd, "time.out")
    start = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + cmd, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.monotonic() - start
    if result.returncode != 0:
        raise RuntimeError("%s exited with %d" % (" ".join(cmd), result.returncode))
    with open(report) as f:
        peak = int(f.read().split()[-1])
    os.remove(report)
    return elapsed, peak


def nsis_installer(files, out):
    script = out + ".nsi"
    with open(script, "w") as f:
        f.write("Unicode true\nTarget amd64-unicode\nSetCompress off\nRequestExecutionLevel user\n"
                "SilentInstall silent\nOutFile \"%s\"\nInstallDir \"$TEMP\\nsisbench\"\n"
                "Section\nSetOutPath \"$INSTDIR\"\n" % out)
        for path in files:
            f.write("File \"%s\"\n" % path)
        f.write("SectionEnd\n")
    subprocess.run(["makensis", "-V1", script], check=True)
    os.remove(script)
    return out


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.dest = os.path.join(self.work, "dest")

    def package(self, files, out):
        subprocess.run([self.args.pack, "build", "--launcher", self.args.launcher, "--out", out] + files,
                       check=True, stdout=subprocess.DEVNULL)
        return out

    def check_extraction(self, package, files):
        """A run that copies one extracted file out of the working folder: only a
        launcher that extracts whole entries is timed."""
        probe = os.path.join(self.work, "probe.bin")
        run([self.args.launcher_wine or self.args.wine, package, "cmd.exe", "/c", "copy", "/b", os.path.basename(files[-1]),
             windows_path(probe)], self.work)
        if not (os.path.exists(probe) and filecmp.cmp(probe, files[-1], shallow=False)):
            raise RuntimeError("the package did not extract its last entry whole")
        os.remove(probe)

    def commands(self, label, files, folder):
        package = self.package(files, os.path.join(self.work, "OstrelBench%s.exe" % label))
        self.check_extraction(package, files)
        installer = nsis_installer(files, os.path.join(self.work, "nsis%s.exe" % label))
        return {
            "Ostrel": [self.args.launcher_wine or self.args.wine, package],
            "CopyFileW": [self.args.wine, self.args.copier, windows_path(folder), windows_path(self.dest)],
            "NSIS": [self.args.wine, installer, "/S", "/D=" + windows_path(self.dest)],
            "cp": ["cp", "-r", folder, self.dest],
        }, [package, installer]

    def payload(self, label, total, count, methods):
        """{method: ([seconds per round], peak KiB)}"""
        folder = os.path.join(self.work, "payload" + label)
        files = make_payload(folder, total, count)
        commands, made = self.commands(label, files, folder)
        results = {m: ([], 0) for m in methods}
        # One untimed run of each first: no method pays for Wine's first start of a
        # program or of the desktop process.
        for method in methods:
            shutil.rmtree(self.dest, True)
            run(commands[method], self.work)
        for _ in range(self.args.runs):
            for method in methods:
                shutil.rmtree(self.dest, True)
                seconds, peak = run(commands[method], self.work)
                times, top = results[method]
                results[method] = (times + [seconds], max(top, peak))
        shutil.rmtree(self.dest, True)
        shutil.rmtree(folder, True)
        for path in made:
            os.remove(path)
        return results


def report(label, results):
    copy = results.get("CopyFileW", ([], 0))[0]
    for method in METHODS:
        if method not in results:
            continue
        times, peak = results[method]
        ratio = ("%6.2fx" % statistics.median(t / c for t, c in zip(times, copy))) if copy else "      -"
        print("%-14s %-9s %8.3f %8.3f %8.3f  %s  %8.1f" % (label, method, min(times), statistics.median(times),
                                                           max(times), ratio, peak / 1024.0))


def targets(big, small, memory):
    median = lambda r, m: statistics.median(r[m][0])
    ratio = median(big, "Ostrel") / median(big, "CopyFileW")
    print("target: 256 MiB within 1.5x of CopyFileW: %.2fx, %s" % (ratio, "met" if ratio <= 1.5 else "MISSED"))
    share = median(big, "Ostrel") / median(big, "NSIS")
    print("target: 256 MiB under a third of NSIS: %.2f of it, %s" % (share, "met" if share < 1 / 3 else "MISSED"))
    print("target: 1000 x 4 KiB no slower than NSIS: %.3f s vs %.3f s, %s" %
          (median(small, "Ostrel"), median(small, "NSIS"),
           "met" if median(small, "Ostrel") <= median(small, "NSIS") else "MISSED"))
    peaks = {size: r["Ostrel"][1] / 1024.0 for size, r in memory.items()}
    low, high = min(peaks), max(peaks)
    # Resident pages vary by a few hundred KiB from run to run; a buffer that grew
    # with the payload would add hundreds of MiB.
    print("target: flat peak memory, %d MiB vs %d MiB: %.1f vs %.1f MiB, %s" %
          (low, high, peaks[low], peaks[high], "met" if abs(peaks[high] - peaks[low]) <= 4.0 else "MISSED"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wine", required=True)
    parser.add_argument("--pack", required=True, help="native ostrel-pack")
    parser.add_argument("--launcher", required=True, help="Ostrel.exe that runs under --wine")
    parser.add_argument("--launcher-wine", help="the loader for the launcher's packages when it differs from "
                        "--wine (Wine's 32-bit loader for the shipped build)")
    parser.add_argument("--copier", required=True, help="bench_copyfile.exe")
    parser.add_argument("--stamp", help="unused")
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=5, help="paired rounds per payload (at least 5 for figures)")
    parser.add_argument("--size", type=int, default=256, help="MiB in five entries, timed against all")
    parser.add_argument("--large", type=int, default=1024, help="MiB in five entries, timed against all")
    parser.add_argument("--small-count", type=int, default=1000, help="entries of 4 KiB")
    args = parser.parse_args()
    bench = Bench(args)
    print("payload        method     min s  median s   max s  /CopyFileW  peak MiB   (%d paired runs)" % args.runs)
    big = bench.payload("%dMiB" % args.size, args.size * MIB, len(NAMES), METHODS)
    report("%d MiB x5" % args.size, big)
    large = bench.payload("%dMiB" % args.large, args.large * MIB, len(NAMES), METHODS)
    report("%d MiB x5" % args.large, large)
    small = bench.payload("small", args.small_count * 4096, args.small_count, METHODS)
    report("%d x 4 KiB" % args.small_count, small)
    tiny = bench.payload("16MiB", 16 * MIB, len(NAMES), ("Ostrel",))
    report("16 MiB x5", tiny)
    targets(big, small, {16: tiny, args.size: big, args.large: large})
    return 0


if __name__ == "__main__":
    sys.exit(main())
