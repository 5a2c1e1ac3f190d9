#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times whole processes side by side on the same files in a RAM-backed folder.

Each round runs every tool once, in an order that rotates from round to
round, so that drift on a shared machine spreads evenly. Prints, per file
size, the median wall time, throughput, peak resident memory (/usr/bin/time)
and every tool's time relative to xordecode-cli.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

KEY = "5A"
MiB = 1 << 20


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(text[:-1]) * units[text[-1]] if text[-1] in units else int(text)


def size_label(size):
    return f"{size >> 30} GiB" if size >= 1 << 30 else f"{size >> 20} MiB"


def make_file(path, size):
    # Random content, built from a repeated 64 MiB random chunk to stay quick.
    chunk = os.urandom(min(size, 64 * MiB))
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(chunk[: min(left, len(chunk))])
            left -= len(chunk)


def tr_sets():
    escape = lambda b: "\\%03o" % b
    return "".join(escape(b) for b in range(256)), "".join(escape(b ^ int(KEY, 16)) for b in range(256))


def tools(args, here):
    tr_from, tr_to = tr_sets()
    # Each tool: (name, argv, stdin from source?, stdout to output?)
    return [
        ("xordecode-cli", lambda s, o: [args.cli, "-o", o, KEY, s], False, False),
        ("dd bs=128K", lambda s, o: ["dd", f"if={s}", f"of={o}", "bs=128K", "status=none"], False, False),
        ("cat", lambda s, o: ["cat", s], False, True),
        ("python translate", lambda s, o: [sys.executable, os.path.join(here, "python_translate.py"), KEY, s, o], False, False),
        ("tr", lambda s, o: ["tr", tr_from, tr_to], True, True),
        ("whole-file", lambda s, o: [args.whole, KEY, s, o], False, False),
    ]


def run_once(argv, source, output, stdin_source, stdout_output, env):
    with tempfile.NamedTemporaryFile("r") as rss_file:
        cmd = ["/usr/bin/time", "-f", "%M", "-o", rss_file.name] + argv
        stdin = open(source, "rb") if stdin_source else subprocess.DEVNULL
        stdout = open(output, "wb") if stdout_output else subprocess.DEVNULL
        try:
            start = time.perf_counter()
            code = subprocess.call(cmd, stdin=stdin, stdout=stdout, env=env)
            elapsed = time.perf_counter() - start
        finally:
            for f in (stdin, stdout):
                if f is not subprocess.DEVNULL:
                    f.close()
        if code != 0:
            raise SystemExit(f"{argv[0]} failed with {code}")
        peak_kib = int(rss_file.read().strip().splitlines()[-1])
    return elapsed, peak_kib


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--whole", required=True, help="the whole_file_decode program")
    parser.add_argument("--dir", default="/dev/shm/xordecode-bench")
    parser.add_argument("--sizes", default="1M,64M,1G,5G")
    parser.add_argument("--rounds", type=int, default=0, help="rounds per size (default: by size)")
    parser.add_argument("--large-tools", default="xordecode-cli,dd bs=128K,cat",
                        help="tools run on files over 2 GiB (others would need the file's size in RAM twice)")
    parser.add_argument("--data", help="write size/tool/throughput rows here for plotting")
    args = parser.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    env = dict(os.environ, LC_ALL="C")
    all_tools = tools(args, here)
    rows = []
    for size in (parse_size(s) for s in args.sizes.split(",")):
        source = os.path.join(args.dir, "source.bin")
        output = os.path.join(args.dir, "output.bin")
        make_file(source, size)
        chosen = [t for t in all_tools if size <= 2 << 30 or t[0] in args.large_tools.split(",")]
        rounds = args.rounds or (15 if size <= 64 * MiB else 5 if size <= 1 << 30 else 3)
        times = {t[0]: [] for t in chosen}
        peaks = {t[0]: [] for t in chosen}
        # Round -1 warms up: on a virtual machine the first touch of memory
        # the file system has not used yet costs far more than any later one.
        for r in range(-1, rounds):
            shift = max(r, 0) % len(chosen)
            order = chosen[shift:] + chosen[:shift]
            for name, argv, stdin_source, stdout_output in order:
                if os.path.exists(output):
                    os.remove(output)
                elapsed, peak = run_once(argv(source, output), source, output, stdin_source, stdout_output, env)
                if r < 0:
                    continue
                times[name].append(elapsed)
                peaks[name].append(peak)
        os.remove(output)
        os.remove(source)
        base = statistics.median(times["xordecode-cli"])
        for name, *_ in chosen:
            median = statistics.median(times[name])
            rows.append((size, name, median, size / MiB / median, max(peaks[name]) / 1024, median / base, rounds))
        print_table([r for r in rows if r[0] == size])
        sys.stdout.flush()

    if args.data:
        # One block per tool (name, then size in MiB and MiB/s), for gnuplot's index.
        with open(args.data, "w") as f:
            for tool in dict.fromkeys(r[1] for r in rows):
                f.write(f'"{tool}"\n')
                for size, name, _, throughput, *_ in rows:
                    if name == tool:
                        f.write(f"{size / MiB:.0f} {throughput:.1f}\n")
                f.write("\n\n")
    os.rmdir(args.dir)


def print_table(rows):
    print("| file | tool | median wall | throughput | peak RSS | time vs xordecode-cli | runs |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for size, name, median, throughput, peak_mib, ratio, rounds in rows:
        print(f"| {size_label(size)} | {name} | {median * 1000:.1f} ms | {throughput:,.0f} MiB/s "
              f"| {peak_mib:,.1f} MiB | {ratio:.2f} x | {rounds} |")
    print()


if __name__ == "__main__":
    main()
