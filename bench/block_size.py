#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The decode's block size, chosen against a plain copy (dd bs=128K).

Builds xordecode-cli once per block size (Release, one build folder per size
under --build-root, the size set with XORDECODE_DECODE_BLOCK_SIZE), then
decodes a 1 GiB file in /dev/shm and one on the disk (a folder under
--disk), each decode paired with `dd if=SRC of=DST bs=128K` on the same file.
The two take turns, the order alternating from pair to pair, and every
round runs one pair of each size, so that a shared machine's drift hits
every size and both sides alike. Each process is timed from its spawn
to its reaping (wall) and by its own user + system time (CPU, from wait4).
Prints, per size and place, the medians of wall and CPU and the median of the
pair-by-pair ratios decode / dd.

On the disk the source stays in the page cache (nothing here drops the
caches of a shared machine); the decode syncs its output before putting it in
place and dd does not, so a second reference, `dd ... conv=fsync`, is paired
there too. Each run starts with both outputs removed and the dirty pages
written (sync), untimed. The 1 GiB files are removed at the end, also on
failure or Ctrl-C.

Usage: python3 bench/block_size.py [--sizes 64K,128K,...] [--pairs 9]
       [--file-size 1G] [--places shm,disk] [--cli LABEL=PATH ...] [--no-build]
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

KEY = "5A"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SIZES = "64K,128K,256K,512K,1M,2M,4M"


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper()
    if text[-1] in units:
        return int(text[:-1]) * units[text[-1]]
    return int(text)


def build(size_text, build_root):
    """Configures and builds xordecode-cli with the given block size; returns its path."""
    folder = os.path.join(build_root, size_text)
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=Release",
                    "-DXORDECODE_BUILD_TESTS=OFF", "-DXORDECODE_BUILD_UI=OFF", "-DXORDECODE_BUILD_BENCH=OFF",
                    f"-DXORDECODE_DECODE_BLOCK_SIZE={parse_size(size_text)}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j", "2", "--target", "xordecode-cli"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(folder, "cli", "xordecode-cli")


def run_timed(argv):
    """(wall seconds, CPU seconds) of one whole process; fails on a non-zero exit."""
    devnull = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, fd) for fd in (0, 1, 2)]
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{' '.join(argv)} failed (status {status})")
    return wall, usage.ru_utime + usage.ru_stime


def remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def make_source(path, size):
    """A file of size random bytes (one random MiB repeated: the decode does not care)."""
    chunk = os.urandom(1 << 20)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(left, len(chunk))
            f.write(chunk[:n])
            left -= n
        f.flush()
        os.fsync(f.fileno())


def paired(rows, outputs, pairs, sync):
    """Runs each row's commands (a decode, then its references) in turn: in
    every round each row once, the order within a row alternating from round
    to round, so that a row's runs spread over the whole measurement and
    drift hits every row alike. One untimed round first. Returns per row and
    command the lists of wall and CPU times."""
    def one(argv):
        for out in outputs:
            remove(out)
        if sync:
            os.sync()
        return run_timed(argv)

    for commands in rows:
        for argv in commands:
            one(argv)
    results = [[([], []) for _ in commands] for commands in rows]
    for r in range(pairs):
        for row, commands in enumerate(rows):
            order = list(range(len(commands)))
            if r % 2 == 1:
                order.reverse()
            for i in order:
                wall, cpu = one(commands[i])
                results[row][i][0].append(wall)
                results[row][i][1].append(cpu)
    for out in outputs:
        remove(out)
    return results


def ratio_median(a, b):
    return statistics.median(x / y for x, y in zip(a, b))


def ms(seconds):
    return f"{seconds * 1000:.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default=DEFAULT_SIZES, help="block sizes to build and run (empty: none)")
    parser.add_argument("--cli", action="append", default=[], metavar="LABEL=PATH",
                        help="also run an already built xordecode-cli under this label")
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--file-size", default="1G")
    parser.add_argument("--places", default="shm,disk")
    parser.add_argument("--shm", default="/dev/shm")
    parser.add_argument("--disk", default=os.path.join(ROOT, "build-bench-block", "data"))
    parser.add_argument("--build-root", default=os.path.join(ROOT, "build-bench-block"))
    parser.add_argument("--no-build", action="store_true", help="use the builds already under --build-root")
    args = parser.parse_args()

    clis = []
    for size_text in [s for s in args.sizes.split(",") if s]:
        path = (os.path.join(args.build_root, size_text, "cli", "xordecode-cli") if args.no_build
                else build(size_text, args.build_root))
        clis.append((size_text, path))
    for spec in args.cli:
        label, _, path = spec.partition("=")
        clis.append((label, os.path.abspath(path)))
    if not clis:
        sys.exit("block_size: nothing to run")
    dd = shutil.which("dd")

    places = {"shm": args.shm, "disk": args.disk}
    made = []  # every file this run may leave, removed at the end

    def clean_up(*_):
        for path in made:
            remove(path)
        sys.exit(130)

    signal.signal(signal.SIGINT, clean_up)
    signal.signal(signal.SIGTERM, clean_up)
    try:
        print(f"load before: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}, "
              f"{args.pairs} pairs per row, file {args.file_size}")
        header = (f"{'place':<5} {'block':>6} | {'decode wall':>11} {'dd wall':>8} {'ratio':>6} | "
                  f"{'decode CPU':>10} {'dd CPU':>7} {'ratio':>6}")
        for place in [p for p in args.places.split(",") if p]:
            folder = places[place]
            os.makedirs(folder, exist_ok=True)
            tag = f"xordecode-block-bench-{os.getpid()}"
            source = os.path.join(folder, f"{tag}-source.bin")
            out_decode = os.path.join(folder, f"{tag}-decoded.bin")
            out_dd = os.path.join(folder, f"{tag}-dd.bin")
            made.extend([source, out_decode, out_dd])
            make_source(source, parse_size(args.file_size))
            disk = place == "disk"
            print(f"\n== {place}: {folder}")
            print(header + (f" | {'dd fsync wall':>13} {'ratio':>6} {'dd fsync CPU':>12} {'ratio':>6}" if disk else ""))
            rows = []
            for _, cli in clis:
                commands = [[cli, "-o", out_decode, KEY, source],
                            [dd, f"if={source}", f"of={out_dd}", "bs=128K", "status=none"]]
                if disk:
                    commands.append([dd, f"if={source}", f"of={out_dd}", "bs=128K", "conv=fsync", "status=none"])
                rows.append(commands)
            results = paired(rows, [out_decode, out_dd], args.pairs, sync=disk)
            for (label, _), res in zip(clis, results):
                (dw, dc), (bw, bc) = res[0], res[1]
                line = (f"{place:<5} {label:>6} | {ms(statistics.median(dw)):>11} {ms(statistics.median(bw)):>8} "
                        f"{ratio_median(dw, bw):>6.3f} | {ms(statistics.median(dc)):>10} "
                        f"{ms(statistics.median(bc)):>7} {ratio_median(dc, bc):>6.3f}")
                if disk:
                    fw, fc = res[2]
                    line += (f" | {ms(statistics.median(fw)):>13} {ratio_median(dw, fw):>6.3f}"
                             f" {ms(statistics.median(fc)):>12} {ratio_median(dc, fc):>6.3f}")
                print(line, flush=True)
            remove(source)
        print(f"\nload after: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}"
              " (times in ms; ratios are medians of the pair-by-pair ratios decode / dd)")
    finally:
        for path in made:
            remove(path)


if __name__ == "__main__":
    main()
