#!/usr/bin/env python3
"""Unpack benchmark under wine64 (started by scripts/bench-unpack.sh, which provides
the Wine prefix and server).

For each payload size: five incompressible entries, put into a folder three ways:
  Ostrel    a package run in command mode, `pkg.exe bench_stamp.exe STAMP`: it
            extracts into its working folder, then starts bench_stamp, which
            writes the time it started. Timed from the spawn of the package to
            that stamp, so the launcher's 3000 ms exit poll and its clean-up are
            left out.
  CopyFileW bench_copyfile.exe: CopyFileW of each file; timed as a whole process.
  NSIS      a silent NSIS installer (amd64-unicode stub, compression off); timed as
            a whole process.
Each is also run with five 1-byte files; the difference of the medians is the
time spent on the payload's bytes (process start-up cancels out). Peak memory is
the largest resident set of the process, as GNU time reports it; for Wine
processes it includes Wine's own libraries, so what matters is whether it grows
with the payload."""
import argparse
import filecmp
import glob
import os
import shutil
import statistics
import subprocess
import sys
import time

NAMES = ["setup.msi", "run.bat", "setup.ini", "Vetrago.exe", "uninst.iss"]
MIB = 1 << 20
FILETIME_UNIX_EPOCH = 11644473600  # seconds from 1601 to 1970


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_payload(folder, total):
    os.makedirs(folder, exist_ok=True)
    share = total // len(NAMES)
    for i, name in enumerate(NAMES):
        size = share if i < len(NAMES) - 1 else total - share * (len(NAMES) - 1)
        with open(os.path.join(folder, name), "wb") as f:
            while size > 0:
                part = min(4 * MIB, size)
                f.write(os.urandom(part))
                size -= part
    return [os.path.join(folder, n) for n in NAMES]


def run(cmd, cwd):
    """(start, wall seconds, peak resident KiB) of one process. GNU time reports
    the peak: a child's peak starts at its parent's, and this script's is large."""
    report = os.path.join(cwd, "time.out")
    start = time.time()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + cmd, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.time() - start
    if result.returncode != 0:
        raise RuntimeError("%s exited with %d" % (" ".join(cmd), result.returncode))
    with open(report) as f:
        peak = int(f.read().split()[-1])
    os.remove(report)
    return start, elapsed, peak


def nsis_installer(work, files, out):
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

    def clear_dest(self):
        shutil.rmtree(self.dest, True)

    def measure(self, cmd, timed=lambda start, elapsed: elapsed):
        """Median of the timed seconds and largest peak KiB over the runs."""
        times, peaks = [], []
        for _ in range(self.args.runs):
            self.clear_dest()
            start, elapsed, peak = run(cmd, self.work)
            times.append(timed(start, elapsed))
            peaks.append(peak)
        self.clear_dest()
        return statistics.median(times), max(peaks)

    def launcher_log(self):
        logs = glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "Temp", "unpack.log"))
        if not logs:
            return ""
        with open(logs[0], "rb") as f:
            return f.read().decode("utf-16-le", "replace")

    def ostrel_package(self, files, name):
        out = os.path.join(self.work, name)
        subprocess.run([self.args.pack, "build", "--launcher", self.args.launcher, "--out", out] + files,
                       check=True, stdout=subprocess.DEVNULL)
        return out

    def ostrel_extracts(self, package, files):
        """Whether a run extracts whole files: its command copies one out of the
        working folder, which is then compared."""
        probe = os.path.join(self.work, "probe.bin")
        if os.path.exists(probe):
            os.remove(probe)
        run([self.args.wine, package, "cmd.exe", "/c", "copy", "/b", NAMES[-1], windows_path(probe)], self.work)
        extracted = os.path.exists(probe) and filecmp.cmp(probe, files[-1], shallow=False)
        if os.path.exists(probe):
            os.remove(probe)
        return extracted

    def measure_ostrel(self, package):
        stamp = os.path.join(self.work, "stamp.txt")

        def until_command_started(start, elapsed):
            if not os.path.exists(stamp):
                raise RuntimeError("the launcher did not start its command; its log ends:\n" +
                                   self.launcher_log()[-2000:])
            with open(stamp) as f:
                started = int(f.read()) / 1e7 - FILETIME_UNIX_EPOCH
            os.remove(stamp)
            return started - start

        return self.measure([self.args.wine, package, windows_path(self.args.stamp), windows_path(stamp)],
                            until_command_started)

    def run_payload(self, label, total, with_baselines):
        """{method: (median seconds, peak KiB)} for one payload."""
        folder = os.path.join(self.work, "payload" + label)
        files = make_payload(folder, total)
        results = {}
        package = self.ostrel_package(files, "OstrelBench%s.exe" % label)
        if self.ostrel_extracts(package, files):
            results["Ostrel"] = self.measure_ostrel(package)
        os.remove(package)
        if with_baselines:
            results["CopyFileW"] = self.measure(
                [self.args.wine, self.args.copier, windows_path(folder), windows_path(self.dest)])
            installer = nsis_installer(self.work, files, os.path.join(self.work, "nsis%s.exe" % label))
            results["NSIS"] = self.measure([self.args.wine, installer, "/S", "/D=" + windows_path(self.dest)])
            os.remove(installer)
        shutil.rmtree(folder, True)
        return results


def print_table(baseline, rows):
    print("payload    method     timed s  payload s     MB/s  vs CopyFileW  peak RSS MiB")
    for size in sorted(rows):
        copy_time = None
        for method in ("CopyFileW", "NSIS", "Ostrel"):
            if method not in rows[size] or method not in baseline:
                continue
            timed, peak = rows[size][method]
            net = max(timed - baseline[method][0], 1e-3)
            copy_time = copy_time or (net if method == "CopyFileW" else None)
            ratio = "%11.2fx" % (net / copy_time) if copy_time else "%12s" % "-"
            print("%5d MiB  %-9s %9.3f %10.3f %8.0f  %s  %12.1f" %
                  (size, method, timed, net, size * MIB / 1e6 / net, ratio, peak / 1024.0))
    for method, (timed, peak) in sorted(baseline.items()):
        print("5 x 1 B    %-9s %9.3f %10s %8s  %12s  %12.1f" % (method, timed, "", "", "", peak / 1024.0))
    if "Ostrel" not in baseline:
        print("Ostrel does not extract yet (its command found no extracted file): its figures are pending")
        return
    print_targets(baseline, rows)


def print_targets(baseline, rows):
    main = max(size for size in rows if "CopyFileW" in rows[size])
    net = {m: rows[main][m][0] - baseline[m][0] for m in rows[main]}
    ratio = net["Ostrel"] / net["CopyFileW"]
    print("target: Ostrel within 1.2x of CopyFileW: %.2fx, %s" % (ratio, "met" if ratio <= 1.2 else "MISSED"))
    print("target: Ostrel faster than NSIS: %.3f s vs %.3f s, %s" %
          (net["Ostrel"], net["NSIS"], "met" if net["Ostrel"] < net["NSIS"] else "MISSED"))
    peaks = {size: rows[size]["Ostrel"][1] / 1024.0 for size in rows if "Ostrel" in rows[size]}
    if len(peaks) > 1:
        low, high = min(peaks), max(peaks)
        # Resident pages vary by a few hundred KiB from run to run; a buffer that
        # grew with the payload would add hundreds of MiB.
        same = abs(peaks[high] - peaks[low]) <= 4.0
        print("target: same peak memory for %d MiB and %d MiB: %.1f vs %.1f MiB, %s" %
              (low, high, peaks[low], peaks[high], "met" if same else "MISSED"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wine", required=True)
    parser.add_argument("--pack", required=True, help="native ostrel-pack")
    parser.add_argument("--launcher", required=True, help="Ostrel.exe that runs under --wine")
    parser.add_argument("--copier", required=True, help="bench_copyfile.exe")
    parser.add_argument("--stamp", required=True, help="bench_stamp.exe")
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
