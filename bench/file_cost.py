#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The fixed cost of one small file, as whole processes side by side.

Pairs of commands run in turn, A B A B ..., each pair on the same files, and
the ratio A/B is taken pair by pair, so that a shared machine's drift hits
both sides alike. Each process is started with posix_spawn and timed from the
spawn to its reaping (wall time). Prints medians and the median of the ratios:

  1. a 4 KiB decode against cp on tmpfs (/dev/shm) and on disk (--disk);
  2. a 4 KiB decode into a folder of 1 entry against one of 100,000 entries;
  3. --guess of 1,000 files of 4 KiB in one call: wall time per file.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

KEY = "5A"


def run_timed(argv, cwd):
    """Wall seconds of one whole process; fails on a non-zero exit."""
    devnull = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, fd) for fd in (0, 1, 2)]
    saved = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.chdir(saved)
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"file_cost: {' '.join(argv)} failed (status {status})")
    return elapsed


def paired(a, b, rounds, warmup=3):
    """Runs a() and b() in turn; returns (times of a, times of b, ratios a/b)."""
    for _ in range(warmup):
        a(), b()
    ta, tb, ratios = [], [], []
    for i in range(rounds):
        # Which side goes first alternates, so neither always follows the other.
        if i % 2 == 0:
            x = a()
            y = b()
        else:
            y = b()
            x = a()
        ta.append(x)
        tb.append(y)
        ratios.append(x / y)
    return ta, tb, ratios


def ms(seconds):
    return f"{seconds * 1000:7.2f} ms"


def report(title, name_a, name_b, result):
    ta, tb, ratios = result
    print(f"{title}")
    print(f"  {name_a:<34} median {ms(statistics.median(ta))}  (min {ms(min(ta))}, max {ms(max(ta))})")
    print(f"  {name_b:<34} median {ms(statistics.median(tb))}  (min {ms(min(tb))}, max {ms(max(tb))})")
    print(f"  ratio {name_a} / {name_b}: median {statistics.median(ratios):.2f}"
          f"  (quartiles {statistics.quantiles(ratios, n=4)[0]:.2f} .. {statistics.quantiles(ratios, n=4)[2]:.2f},"
          f" {len(ratios)} pairs)")
    return statistics.median(ratios)


def decode_against_cp(cli, folder, rounds):
    source = os.path.join(folder, "source.bin")
    with open(source, "wb") as f:
        f.write(os.urandom(4096))
    decode = lambda: run_timed([cli, "-o", "decoded.bin", KEY, source], folder)
    copy = lambda: run_timed(["cp", source, "copied.bin"], folder)
    return paired(decode, copy, rounds)


def small_against_large_folder(cli, root, rounds, entries):
    source = os.path.join(root, "source.bin")
    with open(source, "wb") as f:
        f.write(os.urandom(4096))
    small = os.path.join(root, "small")
    large = os.path.join(root, "large")
    os.mkdir(small)
    os.mkdir(large)
    for i in range(entries - 1):
        with open(os.path.join(large, f"entry-{i:06d}.bin"), "wb"):
            pass
    # Each folder holds the output as well: 1 and `entries` entries.
    into_large = lambda: run_timed([cli, "-o", "decode.bin", KEY, source], large)
    into_small = lambda: run_timed([cli, "-o", "decode.bin", KEY, source], small)
    return paired(into_large, into_small, rounds)


def guess_many(cli, root, rounds, files):
    # Text as users encode it: the project's README, each file from another
    # place in it and under another key.
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md"), "rb") as f:
        text = f.read()
    names = []
    for i in range(files):
        start = (i * 97) % max(1, len(text) - 4096)
        key = 1 + i % 255
        name = os.path.join(root, f"g{i:04d}.bin")
        with open(name, "wb") as f:
            f.write(bytes(b ^ key for b in text[start:start + 4096]))
        names.append(name)
    times = []
    run_timed([cli, "--guess", *names], root)  # warm-up
    for _ in range(rounds):
        times.append(run_timed([cli, "--guess", *names], root))
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True, help="xordecode-cli to measure")
    parser.add_argument("--disk", default=os.getcwd(), help="a folder on disk for the disk pair (default: here)")
    parser.add_argument("--rounds", type=int, default=41, help="pairs per comparison")
    parser.add_argument("--entries", type=int, default=100000, help="entries of the large folder")
    parser.add_argument("--guess-files", type=int, default=1000)
    parser.add_argument("--baseline", help="another xordecode-cli (an earlier build) to pair against, on tmpfs")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)

    print(f"xordecode-cli: {cli}; {args.rounds} pairs per comparison, wall time of whole processes")
    with tempfile.TemporaryDirectory(dir="/dev/shm") as shm:
        report("1a. 4 KiB decode against cp, tmpfs (/dev/shm)", "xordecode-cli -o OUT 5A SRC", "cp SRC OUT",
               decode_against_cp(cli, shm, args.rounds))
    if args.baseline:
        baseline = os.path.abspath(args.baseline)
        with tempfile.TemporaryDirectory(dir="/dev/shm") as shm:
            source = os.path.join(shm, "source.bin")
            with open(source, "wb") as f:
                f.write(os.urandom(4096))
            report(f"1c. 4 KiB decode against the same by {baseline}, tmpfs", "this build", "baseline",
                   paired(lambda: run_timed([cli, "-o", "decoded.bin", KEY, source], shm),
                          lambda: run_timed([baseline, "-o", "decoded.bin", KEY, source], shm), args.rounds))
    with tempfile.TemporaryDirectory(dir=args.disk) as disk:
        report(f"1b. 4 KiB decode against cp, disk ({args.disk})", "xordecode-cli -o OUT 5A SRC", "cp SRC OUT",
               decode_against_cp(cli, disk, args.rounds))
    with tempfile.TemporaryDirectory(dir="/dev/shm") as shm:
        report(f"2. 4 KiB decode into a folder of {args.entries} entries against one of 1 (tmpfs)",
               f"into {args.entries} entries", "into 1 entry",
               small_against_large_folder(cli, shm, args.rounds, args.entries))
    with tempfile.TemporaryDirectory(dir="/dev/shm") as shm:
        rounds = max(5, args.rounds // 4)
        times = guess_many(cli, shm, rounds, args.guess_files)
        total = statistics.median(times)
        print(f"3. --guess of {args.guess_files} files of 4 KiB in one call (tmpfs), {rounds} runs")
        print(f"  total median {ms(total)} (min {ms(min(times))}, max {ms(max(times))});"
              f" per file {total / args.guess_files * 1000:.3f} ms")


if __name__ == "__main__":
    main()
