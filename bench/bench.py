#!/usr/bin/env python3
"""Times whole longstays runs against `cat lastcall.dat >/dev/null` on the same file, hot cache.

    python3 bench/bench.py [--runs N] [--build DIR]

Builds Release, generates lastcall.dat files of 100,000 and 1,000,000 calls in random, descending
and all-equal order and the 40-call sample, and alternates cat and longstays (count 10) on each.
Prints the medians, their ratio, the peak resident memory of the run (/usr/bin/time, or getrusage of a spawned child), the
cost of ten times the calls, and PASS or FAIL against the bar.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAX_RATIO_LARGE = 1.3
MAX_RATIO_SMALL = 1.5
MAX_RSS_MIB = 16
MAX_SCALING = 12


def timed(cmd, cwd, env):
    """Wall time of one run of `cmd`."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        status = subprocess.run(cmd, cwd=cwd, env=env, stdout=null, stderr=null).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{' '.join(cmd)} failed in {cwd}")
    return elapsed


def peak_rss_kib(cmd, cwd, env):
    """Peak resident memory of one run. A child of this interpreter would count the interpreter's
    own pages, copied at the fork, so the run is started from a small C program, /usr/bin/time, or
    else from a shell that replaces itself."""
    if os.path.exists("/usr/bin/time"):
        with tempfile.NamedTemporaryFile("r") as report:
            subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + cmd, cwd=cwd,
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True)
            return int(report.read().split()[-1])
    pid = os.posix_spawn(cmd[0], cmd, env)  # vfork-like: no copy of this process's pages
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_maxrss


def measure(build, bbs, runs):
    env = dict(os.environ, SYSTEM=os.path.join(bbs, "system"))
    cat = ["cat", "lastcall.dat"]
    run = [os.path.join(build, "longstays"), "1", "bulletin.txt", "10"]
    for _ in range(3):  # warm the cache and the binaries
        timed(cat, bbs, env)
        timed(run, bbs, env)
    cat_times, run_times = [], []
    for _ in range(runs):
        cat_times.append(timed(cat, bbs, env))
        run_times.append(timed(run, bbs, env))
    rss = max(peak_rss_kib(run, bbs, env) for _ in range(3))
    return statistics.median(cat_times), statistics.median(run_times), rss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DLONGSTAYS_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "longstays", "make-sample-bbs",
                    "make-lastcall"], check=True, stdout=subprocess.DEVNULL)

    scratch = tempfile.mkdtemp(prefix="longstays-bench-")
    failures = []
    try:
        sample = os.path.join(scratch, "sample")
        subprocess.run([os.path.join(build, "make-sample-bbs"), sample], check=True,
                       stdout=subprocess.DEVNULL)
        print(f"{'file':<22} {'cat ms':>8} {'run ms':>8} {'ratio':>6} {'peak RSS':>10}")
        cat_ms, run_ms, rss = measure(build, sample, args.runs)
        ratio = run_ms / cat_ms
        print(f"{'sample, 40 calls':<22} {cat_ms*1e3:8.2f} {run_ms*1e3:8.2f} {ratio:6.2f} "
              f"{rss:7.1f} MiB")
        if ratio > MAX_RATIO_SMALL:
            failures.append(f"sample: ratio {ratio:.2f} > {MAX_RATIO_SMALL}")

        for order in ("random", "descending", "equal"):
            run_by_count = {}
            for count in (100_000, 1_000_000):
                bbs = os.path.join(scratch, f"{order}-{count}")
                shutil.copytree(os.path.join(sample, "system"), os.path.join(bbs, "system"))
                subprocess.run([os.path.join(build, "make-lastcall"),
                                os.path.join(bbs, "lastcall.dat"), str(count), order], check=True)
                cat_ms, run_ms, rss = measure(build, bbs, args.runs)
                ratio = run_ms / cat_ms
                run_by_count[count] = run_ms
                print(f"{order + ', ' + format(count, ','):<22} {cat_ms*1e3:8.2f} "
                      f"{run_ms*1e3:8.2f} {ratio:6.2f} {rss:7.1f} MiB")
                if count == 1_000_000 and ratio > MAX_RATIO_LARGE:
                    failures.append(f"{order}: ratio {ratio:.2f} > {MAX_RATIO_LARGE}")
                if count == 1_000_000 and rss > MAX_RSS_MIB:
                    failures.append(f"{order}: peak RSS {rss:.1f} MiB > {MAX_RSS_MIB}")
                os.unlink(os.path.join(bbs, "lastcall.dat"))
            scaling = run_by_count[1_000_000] / run_by_count[100_000]
            print(f"{order + ', 1e5 -> 1e6':<22} {'':>8} {'':>8} {scaling:6.2f}  (at most "
                  f"{MAX_SCALING})")
            if scaling > MAX_SCALING:
                failures.append(f"{order}: 1e5 -> 1e6 costs {scaling:.2f} times")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for failure in failures:
        print("FAIL:", failure)
    print("PASS" if not failures else "FAIL")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
