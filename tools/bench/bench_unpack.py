#!/usr/bin/env python3
"""Unpack benchmark under wine64 (started by scripts/bench-unpack.sh, which provides
the Wine prefix and server).

For each payload size: five incompressible entries. Three ways of putting the same
files into a folder are timed as whole Wine processes:
  Ostrel   a package run in command mode (`pkg.exe cmd.exe /c rem`): it extracts,
           starts the command, polls it (3000 ms), deletes its working folder;
  CopyFile bench_copyfile.exe: CopyFileW of each file;
  NSIS     a silent NSIS installer (amd64-unicode stub, compression off).
Each is also run with a payload of five 1-byte files; the difference of the
medians is the time spent on the payload's bytes, so process start-up, the
launcher's fixed poll and the command it runs cancel out. Peak memory is the
largest resident set of the process (wait4), which for Ostrel includes Wine's own
mappings; what matters is whether it grows with the payload."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

NAMES = ["setup.msi", "run.bat", "setup.ini", "Vetrago.exe", "uninst.iss"]
MIB = 1 << 20


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_payload(folder, total):
    os.makedirs(folder, exist_ok=True)
    share = total // len(NAMES)
    chunk = 4 * MIB
    for i, name in enumerate(NAMES):
        size = share if i < len(NAMES) - 1 else total - share * (len(NAMES) - 1)
        with open(os.path.join(folder, name), "wb") as f:
            while size > 0:
                part = min(chunk, size)
                f.write(os.urandom(part))
                size -= part
    return [os.path.join(folder, n) for n in NAMES]


def run(cmd, cwd=None):
    """Wall seconds and peak resident KiB of one process."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError("%s exited with %d" % (" ".join(cmd), proc.returncode))
    return elapsed, usage.ru_maxrss


def nsis_installer(work, files, out):
    script = os.path.join(work, os.path.basename(out) + ".nsi")
    with open(script, "w") as f:
        f.write("Unicode true\nTarget amd64-unicode\nSetCompress off\nRequestExecutionLevel user\n"
                "SilentInstall silent\nOutFile \"%s\"\nInstallDir \"$TEMP\\nsisbench\"\n"
                "Section\nSetOutPath \"$INSTDIR\"\n" % out)
        for path in files:
            f.write("File \"%s\"\n" % path)
        f.write("SectionEnd\n")
    subprocess.run(["makensis", "-V1", script], check=True)
    return out


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.wine = args.wine

    def measure(self, cmd, cleanup, runs):
        times, peaks = [], []
        for _ in range(runs):
            cleanup()
            elapsed, peak = run(cmd, cwd=self.work)
            times.append(elapsed)
            peaks.append(peak)
        cleanup()
        return statistics.median(times), max(peaks)

    def ostrel_package(self, files, name):
        out = os.path.join(self.work, name)
        subprocess.run([self.args.pack, "build", "--launcher", self.args.launcher, "--out", out] + files,
                       check=True, stdout=subprocess.DEVNULL)
        return out

    def ostrel_extracts(self, package, files):
        """Whether a run really extracts: its command copies one file out of the
        working folder, which is then compared."""
        probe = os.path.join(self.work, "probe.bin")
        if os.path.exists(probe):
            os.remove(probe)
        subprocess.run([self.wine, package, "cmd.exe", "/c", "copy", "/b", NAMES[-1], windows_path(probe)],
                       cwd=self.work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.path.exists(probe):
            return False
        with open(probe, "rb") as a, open(files[-1], "rb") as b:
            return a.read() == b.read()

    def run_payload(self, label, total, with_baselines):
        """{method: (median wall seconds, peak KiB)} for one payload."""
        folder = os.path.join(self.work, "payload" + label)
        files = make_payload(folder, total)
        dest = os.path.join(self.work, "dest")
        clear_dest = lambda: shutil.rmtree(dest, True)
        results = {}
        package = self.ostrel_package(files, "OstrelBench%s.exe" % label)
        if self.ostrel_extracts(package, files):
            results["Ostrel"] = self.measure([self.wine, package, "cmd.exe", "/c", "rem"],
                                             lambda: None, self.args.runs)
        if with_baselines:
            results["CopyFileW"] = self.measure(
                [self.wine, self.args.copier, windows_path(folder), windows_path(dest)], clear_dest, self.args.runs)
            installer = nsis_installer(self.work, files, os.path.join(self.work, "nsis%s.exe" % label))
            results["NSIS"] = self.measure([self.wine, installer, "/S", "/D=" + windows_path(dest)],
                                           clear_dest, self.args.runs)
            os.remove(installer)
        shutil.rmtree(folder, True)
        os.remove(package)
        return results


def print_table(baseline, rows):
    print("payload    method       wall s  payload s     MB/s  vs CopyFileW  peak RSS MiB")
    for size in sorted(rows):
        copy_time = None
        for method in ("CopyFileW", "NSIS", "Ostrel"):
            if method not in rows[size] or method not in baseline:
                continue
            wall, peak = rows[size][method]
            net = max(wall - baseline[method][0], 1e-6)
            copy_time = copy_time or (net if method == "CopyFileW" else None)
            ratio = "%11.2fx" % (net / copy_time) if copy_time else "%12s" % "-"
            print("%5d MiB  %-9s %9.2f %10.2f %8.0f  %s  %12.1f" %
                  (size, method, wall, net, size * MIB / 1e6 / net, ratio, peak / 1024.0))
    for method, (wall, peak) in sorted(baseline.items()):
        print("5 x 1 B    %-9s %9.2f %10s %8s  %12s  %12.1f" % (method, wall, "", "", "", peak / 1024.0))
    if "Ostrel" not in baseline:
        print("Ostrel does not extract yet (its command found no extracted file): its figures are pending")
        return
    print_targets(baseline, rows)


def print_targets(baseline, rows):
    main = max(size for size in rows if "CopyFileW" in rows[size])
    net = {m: rows[main][m][0] - baseline[m][0] for m in rows[main]}
    ratio = net["Ostrel"] / net["CopyFileW"]
    print("target: Ostrel within 1.2x of CopyFileW: %.2fx, %s" % (ratio, "met" if ratio <= 1.2 else "MISSED"))
    print("target: Ostrel faster than NSIS: %.2f s vs %.2f s, %s" %
          (net["Ostrel"], net["NSIS"], "met" if net["Ostrel"] < net["NSIS"] else "MISSED"))
    peaks = {size: rows[size]["Ostrel"][1] / 1024.0 for size in rows if "Ostrel" in rows[size]}
    if len(peaks) > 1:
        low, high = min(peaks), max(peaks)
        # Resident pages vary by a few hundred KiB from run to run; a payload-sized
        # buffer would add hundreds of MiB.
        same = peaks[high] - peaks[low] <= 4.0
        print("target: same peak memory for %d MiB and %d MiB: %.1f vs %.1f MiB, %s" %
              (low, high, peaks[low], peaks[high], "met" if same else "MISSED"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wine", required=True)
    parser.add_argument("--pack", required=True, help="native ostrel-pack")
    parser.add_argument("--launcher", required=True, help="Ostrel.exe that runs under --wine")
    parser.add_argument("--copier", required=True, help="bench_copyfile.exe")
    parser.add_argument("--work", required=True)
    parser.add_argument("--size", type=int, default=256, help="MiB timed against the baselines")
    parser.add_argument("--memory-sizes", type=int, nargs="*", default=[16, 1024],
                        help="further MiB sizes run through Ostrel only")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    bench = Bench(args)
    # Five 1-byte files: everything but the payload's bytes.
    baseline = bench.run_payload("Tiny", len(NAMES), with_baselines=True)
    rows = {args.size: bench.run_payload(str(args.size), args.size * MIB, with_baselines=True)}
    if "Ostrel" in baseline:
        for size in args.memory_sizes:
            if size != args.size:
                rows[size] = bench.run_payload(str(size), size * MIB, with_baselines=False)
    print_table(baseline, rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
