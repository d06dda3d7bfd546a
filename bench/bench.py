#!/usr/bin/env python3
"""Times whole longstays runs against `cat lastcall.dat >/dev/null` and against the floor on the
same file, hot cache.

    python3 bench/bench.py [--runs N] [--build DIR] [--sample-only]
    python3 bench/bench.py --rows [--calls N] [--runs N] [--build DIR]
    python3 bench/bench.py --listing [--runs N] [--build DIR]
    python3 bench/bench.py --history [--runs N] [--build DIR]

Builds Release twice: as the Debian package does (DIR, the shared C library) and as a static PIE
(DIR-static-pie, the fastest start). The 40-call sample is timed against cat with both builds, on
the disk and again on /dev/shm, where flushing the new bulletin to the disk costs nothing.

Then generated lastcall.dat files of 1,000,000 and 10,000,000 calls in random, all-equal and
descending order, each in memory (/dev/shm) and on the disk: every round runs cat, the floor
(longstays-floor, built with the program: read() in 1 MiB blocks, the ten longest times kept) and
longstays with the package's build, one after the other, so that each ratio pairs runs made at the
same moment. Prints the medians, longstays' ratio to cat and to the floor, its peak resident
memory (/usr/bin/time, or getrusage of a spawned child), and PASS or FAIL against the bars, which
are judged on the files in memory; the disk's rows are shown, not judged.
--sample-only stops after the 40-call sample, the figure that start-up cost decides.

With --rows it times instead what the rows of the bulletin cost: one file of 10,000,000 random
calls (or --calls), ranked with counts of 10, 10,000 and 1,000,000. A row costs a look-up of its
record, a pop off the list and its line of text, so past the first few rows the time must grow with
the rows written and not faster, but for the sort of the calls kept (k log k for k rows): a row
among 1,000,000 may cost a tenth more than a row among 10,000.

With --listing it times longstays-calls instead: each form (the table, CSV, JSON, each in the
file's order and --ranked) on 1,000,000 random calls in memory, its output to /dev/null, each run
paired with cat of the same file. The file's order must cost at most 4.0 times cat and hold one
block of records, --ranked at most 15 times cat in 16 bytes a call. Then the same listings with a
selection that keeps every call (a window of days, whose every date is read, and two --exclude
names, which every name is compared with), each paired with the listing without it: the selection
must add at most a tenth.

With --history it times longstays-calls --add-to: a host's file of 1,000,000 calls added to a
history of 10,000,000, in memory, the last 900,000 of the history being the host's first (a host
that keeps its last calls, a night later), paired with cat of both files to /dev/null and to a
file beside them. The history is made again before each run, outside the time. The run must cost
at most 3 times cat of both files into a file: the history is replaced whole, so its every byte is
written again, which cat to /dev/null never does (writing 1.7 GB into memory costs twice what
reading it does, and the old history's pages are freed at the rename).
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
# Start-up alone: the sample in RAM_FOLDER, where flushing the bulletin is free. On the disk the
# flush costs what the disk takes to make a write last (0.6 ms here, more on a slower disk, far
# more on a spinning one), which is no measure of longstays: those rows are shown, not judged.
MAX_RATIO_SMALL = 1.2
MAX_RATIO_SMALL_STATIC = 1.0
RAM_FOLDER = "/dev/shm"
# The large files: (calls, order, count, bar as a ratio to cat or None, bar on the peak in MiB).
# The bars hold on the file in memory, where the run's own work is not hidden behind the disk's.
LARGE_CASES = (
    (1_000_000, "random", 10, 1.08, 8),
    (10_000_000, "random", 10, 1.08, 8),
    (10_000_000, "random", 10_000, 1.20, 16),
    (10_000_000, "equal", 10, 1.08, 8),
    (10_000_000, "descending", 10, None, 8),
)
ROW_COUNTS = (10, 10_000, 1_000_000)
# The rows bar: 10,000 rows, which take the ranking past its first few pops, cost at most this many
# times `cat` of the file, and a row among 1,000,000 at most what a row among 10,000 costs.
MAX_RATIO_ROWS = 4.0
MAX_ROW_GROWTH = 1.1
# longstays-calls on LISTING_CALLS random calls in memory: (its words, bar as a ratio to cat, bar
# on the peak in MiB). In the file's order it holds a block of records and its output buffer; ranked,
# 8 bytes a call of keys and as much again for the window of records read again.
LISTING_CALLS = 1_000_000
LISTING_CASES = (
    ([], 4.0, 8),
    (["--csv"], 4.0, 8),
    (["--json"], 4.0, 8),
    (["--ranked"], 15.0, 24),
    (["--ranked", "--csv"], 15.0, 24),
    (["--ranked", "--json"], 15.0, 24),
)


# The selections that keep every call of make-lastcall's file (all of 03/14/96, no caller of these
# names), each timed against the same listing without it: at most SELECTION_BAR times that.
SELECTION_WORDS = ["--since", "1996-03-01", "--until", "1996-03-31", "--exclude", "Sysop",
                   "--exclude", "M\u00fcller"]
SELECTION_CASES = ([], ["--csv"], ["--json"], ["--ranked"], ["--records"])
SELECTION_BAR = 1.10
# --history: the host's calls, the history's, how many of the host's the history holds, the bar
# as a ratio to cat of both files into a file beside them.
HISTORY_HOST_CALLS = 1_000_000
HISTORY_CALLS = 10_000_000
HISTORY_OVERLAP = 900_000
HISTORY_BAR = 3.0


def timed(cmd, cwd, env, output=os.devnull):
    """Wall time of one run of `cmd`. The run is started with posix_spawn, not subprocess, whose
    own work in the interpreter costs about as much as a small run and would hide the run's start-up
    cost in the ratio; posix_spawn has no change of folder, so this process changes it around."""
    executable = shutil.which(cmd[0])
    null = os.open(output, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    here = os.getcwd()
    try:
        os.chdir(cwd)
        actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
        start = time.perf_counter()
        pid = os.posix_spawn(executable, cmd, env, file_actions=actions)
        _, wait_status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.chdir(here)
        os.close(null)
    if os.waitstatus_to_exitcode(wait_status) != 0:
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


def measure(build, bbs, runs, count=10, rss=True, floor=False):
    """Medians of `runs` rounds of cat, the floor (when asked) and longstays, in seconds, and the
    run's peak resident memory in MiB."""
    env = dict(os.environ, SYSTEM=os.path.join(bbs, "system"))
    commands = [["cat", "lastcall.dat"]]
    if floor:
        commands.append([os.path.join(build, "longstays-floor"), "lastcall.dat"])
    run = [os.path.join(build, "longstays"), "1", "bulletin.txt", str(count)]
    commands.append(run)
    for _ in range(3):  # warm the cache and the binaries
        for cmd in commands:
            timed(cmd, bbs, env)
    times = [[] for _ in commands]
    for _ in range(runs):
        for cmd, cmd_times in zip(commands, times):
            cmd_times.append(timed(cmd, bbs, env))
    peak = max(peak_rss_kib(run, bbs, env) for _ in range(3)) if rss else 0
    return [statistics.median(t) for t in times], peak / 1024


def make_bbs(build, sample, bbs, calls, order):
    """A copy of the sample BBS whose lastcall.dat holds `calls` generated calls."""
    shutil.copytree(os.path.join(sample, "system"), os.path.join(bbs, "system"))
    subprocess.run([os.path.join(build, "make-lastcall"), os.path.join(bbs, "lastcall.dat"),
                    str(calls), order], check=True)


def bench_large(build, sample, scratch, runs):
    """Times LARGE_CASES in memory and on the disk; judges the runs in memory."""
    print(f"{'calls, order, count':<30} {'where':<6} {'cat ms':>8} {'floor ms':>8} {'run ms':>8} "
          f"{'/cat':>5} {'/floor':>6} {'peak RSS':>10}")
    places = [("disk", scratch)]
    if os.path.isdir(RAM_FOLDER):
        places.insert(0, ("memory", RAM_FOLDER))
    failures = []
    files = []
    for calls, order, _, _, _ in LARGE_CASES:
        if (calls, order) not in files:
            files.append((calls, order))
    for calls, order in files:
        for place, folder in places:
            # One file at a time: a file of 10,000,000 calls takes 1.7 GB.
            bbs = tempfile.mkdtemp(prefix="longstays-bench-", dir=folder)
            try:
                make_bbs(build, sample, bbs, calls, order)
                for case_calls, case_order, count, bar, peak_bar in LARGE_CASES:
                    if (case_calls, case_order) == (calls, order):
                        failures += time_large(build, bbs, runs, place, (calls, order, count),
                                               bar if place == "memory" else None,
                                               peak_bar if place == "memory" else None)
            finally:
                shutil.rmtree(bbs, ignore_errors=True)
    return failures


def time_large(build, bbs, runs, place, case, bar, peak_bar):
    """Times one large case and prints its row; the failures of the bars given."""
    calls, order, count = case
    (cat_ms, floor_ms, run_ms), rss = measure(build, bbs, runs, count, floor=True)
    to_cat, to_floor = run_ms / cat_ms, run_ms / floor_ms
    name = f"{calls:,} {order}, {count:,}"
    failures, bars = [], []
    if bar is not None:
        bars.append(f"at most {bar}")
        if to_cat > bar:
            failures.append(f"{name}: {to_cat:.2f} times cat > {bar}")
    if peak_bar is not None:
        bars.append(f"{peak_bar} MiB")
        if rss > peak_bar:
            failures.append(f"{name}: peak RSS {rss:.1f} MiB > {peak_bar}")
    print(f"{name:<30} {place:<6} {cat_ms*1e3:8.2f} {floor_ms*1e3:8.2f} {run_ms*1e3:8.2f} "
          f"{to_cat:5.2f} {to_floor:6.2f} {rss:7.1f} MiB  "
          + (f"({', '.join(bars)})" if bars else "(not judged)"), flush=True)
    return failures


def bench_rows(build, sample, scratch, calls, runs):
    """Times the counts of ROW_COUNTS on one file of `calls` random calls."""
    bbs = os.path.join(scratch, f"random-{calls}")
    make_bbs(build, sample, bbs, calls, "random")
    print(f"{format(calls, ',')} random calls")
    print(f"{'count':>10} {'cat ms':>8} {'run ms':>8} {'ratio':>6} {'us a row past 10':>17}")
    failures = []
    run_ms_by_count = {}
    for count in ROW_COUNTS:
        (cat_ms, run_ms), _ = measure(build, bbs, runs, count, rss=False)
        run_ms_by_count[count] = run_ms
        extra = ""
        if count != ROW_COUNTS[0]:
            per_row = (run_ms - run_ms_by_count[ROW_COUNTS[0]]) / (count - ROW_COUNTS[0]) * 1e6
            extra = f"{per_row:17.3f}"
        print(f"{count:>10,} {cat_ms*1e3:8.2f} {run_ms*1e3:8.2f} {run_ms/cat_ms:6.2f} {extra}")
        if count == ROW_COUNTS[1] and run_ms / cat_ms > MAX_RATIO_ROWS:
            failures.append(f"{count:,} rows: ratio {run_ms / cat_ms:.2f} > {MAX_RATIO_ROWS}")
    few, some, many = (run_ms_by_count[c] for c in ROW_COUNTS)
    per_some = (some - few) / (ROW_COUNTS[1] - ROW_COUNTS[0])
    per_many = (many - few) / (ROW_COUNTS[2] - ROW_COUNTS[0])
    if per_many > per_some * MAX_ROW_GROWTH:
        failures.append(f"a row among {ROW_COUNTS[2]:,} costs over {MAX_ROW_GROWTH} times a row "
                        f"among {ROW_COUNTS[1]:,}")
    return failures


def paired_ms(first, second, cwd, env, runs):
    """Medians in ms of `runs` rounds of `first` then `second`, after three rounds to warm up."""
    for _ in range(3):
        timed(first, cwd, env)
        timed(second, cwd, env)
    first_times, second_times = [], []
    for _ in range(runs):
        first_times.append(timed(first, cwd, env))
        second_times.append(timed(second, cwd, env))
    return statistics.median(first_times) * 1e3, statistics.median(second_times) * 1e3


def bench_listing(build, runs):
    """Times LISTING_CASES on one file of LISTING_CALLS random calls in memory, each run of
    longstays-calls paired with cat; its output goes to /dev/null, as timed() sends it."""
    folder = tempfile.mkdtemp(prefix="longstays-bench-", dir=RAM_FOLDER)
    failures = []
    try:
        subprocess.run([os.path.join(build, "make-lastcall"), os.path.join(folder, "lastcall.dat"),
                        str(LISTING_CALLS), "random"], check=True)
        print(f"longstays-calls, {LISTING_CALLS:,} random calls in memory")
        print(f"{'form':<22} {'cat ms':>8} {'run ms':>8} {'ratio':>6} {'peak RSS':>10}")
        env = dict(os.environ)
        cat = ["cat", "lastcall.dat"]
        for words, bar, peak_bar in LISTING_CASES:
            run = [os.path.join(build, "longstays-calls")] + words
            cat_ms, run_ms = paired_ms(cat, run, folder, env, runs)
            rss = max(peak_rss_kib(run, folder, env) for _ in range(3)) / 1024
            ratio = run_ms / cat_ms
            name = " ".join(words) or "(table)"
            print(f"{name:<22} {cat_ms:8.2f} {run_ms:8.2f} {ratio:6.2f} {rss:7.1f} MiB  "
                  f"(at most {bar}, {peak_bar} MiB)", flush=True)
            if ratio > bar:
                failures.append(f"longstays-calls {name}: {ratio:.2f} times cat > {bar}")
            if rss > peak_bar:
                failures.append(f"longstays-calls {name}: peak RSS {rss:.1f} MiB > {peak_bar}")
        print(f"\nthe same with a selection that keeps every call: {' '.join(SELECTION_WORDS)}")
        print(f"{'form':<22} {'plain ms':>8} {'sel. ms':>8} {'ratio':>6}")
        for words in SELECTION_CASES:
            plain = [os.path.join(build, "longstays-calls")] + words
            selected = plain + SELECTION_WORDS
            plain_ms, selected_ms = paired_ms(plain, selected, folder, env, runs)
            ratio = selected_ms / plain_ms
            name = " ".join(words) or "(table)"
            print(f"{name:<22} {plain_ms:8.2f} {selected_ms:8.2f} {ratio:6.2f}  "
                  f"(at most {SELECTION_BAR})", flush=True)
            if ratio > SELECTION_BAR:
                failures.append(f"longstays-calls {name}: a selection {ratio:.2f} times > "
                                f"{SELECTION_BAR}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return failures


def bench_history(build, runs):
    """Times --add-to of HISTORY_HOST_CALLS calls into a history of HISTORY_CALLS, in memory,
    paired with cat of both files; the history is made again from its copy before each run."""
    folder = tempfile.mkdtemp(prefix="longstays-bench-", dir=RAM_FOLDER)
    failures = []
    record = 170
    try:
        calls = HISTORY_CALLS + HISTORY_HOST_CALLS - HISTORY_OVERLAP
        every = os.path.join(folder, "every.dat")
        subprocess.run([os.path.join(build, "make-lastcall"), every, str(calls), "random"],
                       check=True)
        original = os.path.join(folder, "history.orig")
        history = os.path.join(folder, "history.dat")
        host = os.path.join(folder, "lastcall.dat")
        with open(every, "rb") as source:
            with open(original, "wb") as out:
                out.write(source.read(HISTORY_CALLS * record))
            source.seek((HISTORY_CALLS - HISTORY_OVERLAP) * record)
            with open(host, "wb") as out:
                out.write(source.read())
        os.remove(every)
        env = dict(os.environ)
        cat = ["cat", "history.dat", "lastcall.dat"]
        run = [os.path.join(build, "longstays-calls"), "--add-to", "history.dat"]
        copy = os.path.join(folder, "copy.dat")
        cat_times, copy_times, run_times = [], [], []
        for round_ in range(runs + 1):
            shutil.copyfile(original, history)
            cat_time = timed(cat, folder, env)
            copy_time = timed(cat, folder, env, copy)
            os.remove(copy)
            run_time = timed(run, folder, env)
            if round_ == 0:  # warms the cache and the binaries
                continue
            cat_times.append(cat_time)
            copy_times.append(copy_time)
            run_times.append(run_time)
        size = os.path.getsize(history)
        if size != calls * record:
            failures.append(f"the history holds {size // record} calls, not {calls}")
        cat_ms = statistics.median(cat_times) * 1e3
        copy_ms = statistics.median(copy_times) * 1e3
        run_ms = statistics.median(run_times) * 1e3
        rss = peak_rss_kib(run, folder, env) / 1024
        ratio = run_ms / copy_ms
        print(f"--add-to: {HISTORY_HOST_CALLS:,} calls into a history of {HISTORY_CALLS:,} "
              f"({HISTORY_OVERLAP:,} held), in memory")
        print(f"{'cat >/dev/null ms':>18} {'cat >file ms':>13} {'run ms':>8} {'/null':>6} "
              f"{'/file':>6} {'peak RSS':>10}")
        print(f"{cat_ms:18.2f} {copy_ms:13.2f} {run_ms:8.2f} {run_ms / cat_ms:6.2f} {ratio:6.2f} "
              f"{rss:7.1f} MiB  (at most {HISTORY_BAR} times cat into a file)", flush=True)
        if ratio > HISTORY_BAR:
            failures.append(f"--add-to: {ratio:.2f} times cat > {HISTORY_BAR}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=None, help="runs a measure (15, 5 with --rows)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--rows", action="store_true", help="time counts of 10 to 1,000,000 rows")
    parser.add_argument("--calls", type=int, default=10_000_000, help="calls in the --rows file")
    parser.add_argument("--sample-only", action="store_true", help="the 40-call sample alone")
    parser.add_argument("--listing", action="store_true", help="longstays-calls in each form")
    parser.add_argument("--history", action="store_true", help="longstays-calls --add-to")
    args = parser.parse_args()
    runs = args.runs if args.runs is not None else (5 if args.rows else 15)
    build = os.path.abspath(args.build)
    static_build = build + "-static-pie"
    for folder, link in ((build, "OFF"), (static_build, "ON")):
        subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DLONGSTAYS_TESTS=OFF",
                        f"-DLONGSTAYS_STATIC_PIE={link}"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", folder, "--target", "longstays", "make-sample-bbs",
                        "make-lastcall", "longstays-floor", "longstays-calls"], check=True,
                       stdout=subprocess.DEVNULL)
    if args.listing:
        return report(bench_listing(build, runs))
    if args.history:
        return report(bench_history(build, runs))

    scratch = tempfile.mkdtemp(prefix="longstays-bench-")
    ram_sample = None
    failures = []
    try:
        sample = os.path.join(scratch, "sample")
        subprocess.run([os.path.join(build, "make-sample-bbs"), sample], check=True,
                       stdout=subprocess.DEVNULL)
        if args.rows:
            failures = bench_rows(build, sample, scratch, args.calls, runs)
            return report(failures)
        print(f"{'file':<22} {'cat ms':>8} {'run ms':>8} {'ratio':>6} {'peak RSS':>10}")
        samples = [("sample, 40 calls", build, sample, None),
                   ("  static PIE", static_build, sample, None)]
        # Every run flushes its new bulletin to the disk before it takes the name, which cat does
        # not; on a file system in memory the flush is free and start-up is what is left.
        if os.path.isdir(RAM_FOLDER):
            ram_sample = tempfile.mkdtemp(prefix="longstays-bench-", dir=RAM_FOLDER)
            shutil.copytree(sample, os.path.join(ram_sample, "sample"))
            in_ram = os.path.join(ram_sample, "sample")
            samples += [("  in RAM", build, in_ram, MAX_RATIO_SMALL),
                        ("  static PIE, in RAM", static_build, in_ram, MAX_RATIO_SMALL_STATIC)]
        else:
            failures.append(f"no {RAM_FOLDER} to time start-up without the disk's flush in")
        for name, folder, bbs, bar in samples:
            (cat_ms, run_ms), rss = measure(folder, bbs, runs)
            ratio = run_ms / cat_ms
            judged = f"(at most {bar})" if bar is not None else "(the disk's flush: not judged)"
            print(f"{name:<22} {cat_ms*1e3:8.2f} {run_ms*1e3:8.2f} {ratio:6.2f} {rss:7.1f} MiB  "
                  f"{judged}")
            if bar is not None and ratio > bar:
                failures.append(f"{name.strip()}: ratio {ratio:.2f} > {bar}")

        if not args.sample_only:
            print()
            failures += bench_large(build, sample, scratch, runs)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if ram_sample is not None:
            shutil.rmtree(ram_sample, ignore_errors=True)
    return report(failures)


def report(failures):
    for failure in failures:
        print("FAIL:", failure)
    print("PASS" if not failures else "FAIL")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
