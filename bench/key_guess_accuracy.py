#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Accuracy and speed of the key guess on a corpus of real files.

Builds a corpus from what a Debian system has (the half of /usr that
scripts/derive_key_guess_models.py did not learn from) plus files it makes
(PDF and PostScript via groff, SQLite, zip, tar, xz/zstd/bzip2, UTF-16 via
iconv, .pyc), encodes each with 3 random keys, runs bench/key_guess_batch on
all of them in one process and prints a Markdown table: top-1 and top-3 per
type, the confidence given, the same with each file's first 16 bytes cut off
(its signature withheld), confident answers on random files, and time per file.

Usage: python3 bench/key_guess_accuracy.py --batch build/bench/key_guess_batch [--random 1000] [--prefix 4096]
"""
import argparse
import fnmatch
import gzip
import hashlib
import io
import os
import py_compile
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tarfile
import tempfile
import zipfile

PER_TYPE = 30
KEYS_PER_FILE = 3


def in_bench_half(path):
    return hashlib.sha1(path.encode()).digest()[0] % 2 == 1


_files = []


def all_files():
    """Every regular file under the folders the corpus draws from, walked once."""
    if not _files:
        for top in ("/usr/bin", "/usr/include", "/usr/lib", "/usr/share"):
            for folder, _, names in os.walk(top):
                for name in names:
                    path = os.path.join(folder, name)
                    if not os.path.islink(path) and in_bench_half(path):
                        _files.append(path)
        _files.sort()
    return _files


def pick(patterns, limit, test=lambda data: True, rng=None):
    """Up to limit files matching patterns (fnmatch, "*" spans folders), in random order."""
    found = sorted({p for p in all_files() if any(fnmatch.fnmatch(p, pat) for pat in patterns)})
    rng.shuffle(found)
    chosen = []
    for path in found:
        if len(chosen) >= limit:
            break
        try:
            with open(path, "rb") as f:
                head = f.read(4096)
        except OSError:
            continue
        if len(head) >= 16 and test(head):
            chosen.append(path)
    return chosen


def read(path):
    with open(path, "rb") as f:
        return f.read()


def system_files(rng):
    """(type, bytes) pairs from files every Debian system has."""
    is_text = lambda d: b"\0" not in d
    groups = {
        "PNG": pick(["/usr/share/*.png"], PER_TYPE, lambda d: d.startswith(b"\x89PNG"), rng),
        "gzip (man page)": pick(["/usr/share/man/man*/*.gz"], PER_TYPE, lambda d: d.startswith(b"\x1f\x8b"), rng),
        "ELF program": pick(["/usr/bin/*"], PER_TYPE, lambda d: d.startswith(b"\x7fELF"), rng),
        "ELF library": pick(["/usr/lib/x86_64-linux-gnu/*.so*"], PER_TYPE // 2, lambda d: d.startswith(b"\x7fELF"), rng),
        "gettext .mo": pick(["/usr/share/locale/*.mo"], PER_TYPE, rng=rng),
        "font (TTF/OTF/Type 1)": pick(["/usr/share/fonts/*.ttf", "/usr/share/fonts/*.otf",
                                       "/usr/share/fonts/*.pfb"], PER_TYPE, rng=rng),
        "WOFF2 font": pick(["/usr/share/*.woff2", "/usr/lib/*.woff2"], PER_TYPE // 2, rng=rng),
        "GIF": pick(["/usr/share/*.gif", "/usr/lib/*.gif"], PER_TYPE // 2, rng=rng),
        "text (licence, copyright)": pick(["/usr/share/common-licenses/*", "/usr/share/doc/*/copyright"], PER_TYPE, is_text, rng),
        "source (C, Python, Perl)": pick(["/usr/include/*.h", "/usr/lib/python3/*.py", "/usr/share/perl/*.pm"],
                                         PER_TYPE, is_text, rng),
        "HTML/XML/SVG/JSON": pick(["/usr/share/*.html", "/usr/share/*.xml", "/usr/share/*.svg",
                                   "/usr/share/*.json"], PER_TYPE, is_text, rng),
    }
    for kind, paths in groups.items():
        for path in paths:
            yield kind, read(path), path


def made_files(rng, scratch):
    """(type, bytes) pairs of files made here from system sources."""
    man_pages = pick(["/usr/share/man/man1/*.gz"], 200, lambda d: d.startswith(b"\x1f\x8b"), rng)
    texts = pick(["/usr/share/doc/*/copyright"], 200, lambda d: b"\0" not in d, rng)
    binaries = pick(["/usr/bin/*"], 200, lambda d: d.startswith(b"\x7fELF"), rng)

    def groff(page, device):
        source = gzip.open(page).read()
        run = subprocess.run(["groff", "-T" + device, "-man"], input=source, capture_output=True)
        return run.stdout if run.returncode == 0 and len(run.stdout) > 100 else None

    count = 0
    for page in man_pages:
        pdf = groff(page, "pdf")
        if pdf:
            yield "PDF (groff)", pdf, page
            count += 1
        if count >= PER_TYPE // 2:
            break
    for page in man_pages[PER_TYPE:PER_TYPE + PER_TYPE // 2]:
        ps = groff(page, "ps")
        if ps:
            yield "PostScript (groff)", ps, page
    for i in range(PER_TYPE // 2):
        path = os.path.join(scratch, f"db{i}.sqlite")
        db = sqlite3.connect(path)
        db.execute("create table t (id integer primary key, name text, value real)")
        db.executemany("insert into t (name, value) values (?, ?)",
                       [(rng.choice(texts)[-20:], rng.random()) for _ in range(rng.randint(1, 500))])
        db.commit()
        db.close()
        yield "SQLite (python3)", read(path), "made"
    for i in range(PER_TYPE // 2):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
            for path in rng.sample(texts, 3):
                z.write(path, os.path.relpath(path, "/"))
        yield "zip", buffer.getvalue(), "made"
    for i in range(PER_TYPE // 3):
        buffer = io.BytesIO()
        with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as t:
            for path in rng.sample(texts, 2):
                t.add(path, os.path.relpath(path, "/"))
        yield "tar (ustar)", buffer.getvalue(), "made"
    for tool, kind in (("xz", "xz"), ("zstd", "Zstandard"), ("bzip2", "bzip2")):
        for path in rng.sample(binaries, PER_TYPE // 3):
            run = subprocess.run([tool, "-c", path], capture_output=True)
            yield kind, run.stdout, path
    for path in rng.sample(texts, PER_TYPE // 2):
        run = subprocess.run(["iconv", "-f", "UTF-8", "-t", "UTF-16", path], capture_output=True)
        if run.returncode == 0:
            yield "UTF-16 text (iconv)", run.stdout, path
    sources = pick(["/usr/lib/python3/dist-packages/*.py"], PER_TYPE // 2, rng=rng)
    for i, path in enumerate(sources):
        target = os.path.join(scratch, f"m{i}.pyc")
        try:
            py_compile.compile(path, cfile=target, doraise=True)
            yield "Python .pyc", read(target), path
        except py_compile.PyCompileError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", required=True, help="path of bench/key_guess_batch")
    parser.add_argument("--random", type=int, default=1000, help="random files for the false-answer count")
    parser.add_argument("--prefix", type=int, default=4096, help="bytes of each file the guess sees")
    parser.add_argument("--seed", type=int, default=10)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    scratch = tempfile.mkdtemp(prefix="key-guess-bench-")
    try:
        runs = []  # (path, type, key, withheld)
        origins = {}
        files_per_type = {}
        corpus = list(system_files(rng)) + list(made_files(rng, scratch))
        for index, (kind, data, origin) in enumerate(corpus):
            files_per_type[kind] = files_per_type.get(kind, 0) + 1
            for key in rng.sample(range(256), KEYS_PER_FILE):
                for withheld in (False, True):
                    plain = data
                    if withheld:
                        plain = data[16:]
                    path = os.path.join(scratch, f"{index}-{key:02X}-{int(withheld)}")
                    with open(path, "wb") as f:
                        f.write(bytes(b ^ key for b in plain[:65536]))
                    runs.append((path, kind, key, withheld))
                    origins[path] = origin
        for i in range(args.random):
            path = os.path.join(scratch, f"random-{i}")
            with open(path, "wb") as f:
                f.write(os.urandom(rng.choice([64, 512, 4096, 65536])))
            runs.append((path, "random", None, False))

        out = subprocess.run([args.batch, str(args.prefix)], input="\n".join(r[0] for r in runs) + "\n",
                             capture_output=True, text=True, check=True).stdout
        results = {}
        for line in out.splitlines():
            path, keys, confidence, what, micros = line.split("\t")
            results[path] = ([int(k, 16) for k in keys.split(",")], confidence, what, float(micros))

        def summary(selected):
            n = len(selected)
            top1 = sum(results[p][0][0] == key for p, _, key, _ in selected)
            top3 = sum(key in results[p][0] for p, _, key, _ in selected)
            conf = {c: sum(results[p][1] == c for p, *_ in selected) for c in ("high", "medium", "low")}
            wrong_confident = sum(results[p][0][0] != key and results[p][1] != "low" for p, _, key, _ in selected)
            return n, top1, top3, conf, wrong_confident

        pct = lambda a, b: f"{100.0 * a / b:.1f} %" if b else "-"
        print(f"Prefix {args.prefix} bytes, {len(corpus)} files, {KEYS_PER_FILE} random keys each, seed {args.seed}.\n")
        print("| type | files | runs | top-1 | top-3 | high / medium / low | wrong but confident "
              "| top-1 / top-3, signature withheld |")
        print("|---|---|---|---|---|---|---|---|")
        kinds = sorted(files_per_type)
        totals = [0, 0, 0, {"high": 0, "medium": 0, "low": 0}, 0]
        totals_withheld = [0, 0, 0]
        for kind in kinds:
            normal = [r for r in runs if r[1] == kind and not r[3]]
            hidden = [r for r in runs if r[1] == kind and r[3]]
            n, top1, top3, conf, wrong = summary(normal)
            hn, htop1, htop3, _, _ = summary(hidden)
            print(f"| {kind} | {files_per_type[kind]} | {n} | {pct(top1, n)} | {pct(top3, n)} "
                  f"| {conf['high']} / {conf['medium']} / {conf['low']} | {wrong} | {pct(htop1, hn)} / {pct(htop3, hn)} |")
            totals[0] += n
            totals[1] += top1
            totals[2] += top3
            for c in conf:
                totals[3][c] += conf[c]
            totals[4] += wrong
            totals_withheld[0] += hn
            totals_withheld[1] += htop1
            totals_withheld[2] += htop3
        n, top1, top3, conf, wrong = totals
        print(f"| **all** | {len(corpus)} | {n} | **{pct(top1, n)}** | {pct(top3, n)} "
              f"| {conf['high']} / {conf['medium']} / {conf['low']} | {wrong} "
              f"| {pct(totals_withheld[1], totals_withheld[0])} / {pct(totals_withheld[2], totals_withheld[0])} |")

        randoms = [r for r in runs if r[1] == "random"]
        high = sum(results[p][1] == "high" for p, *_ in randoms)
        medium = sum(results[p][1] == "medium" for p, *_ in randoms)
        print(f"\nRandom files (64 B to 64 KiB): {len(randoms)}; high: {high}; medium: {medium}.")
        times = sorted(results[p][3] for p, *_ in runs)
        print(f"Time per file (open, read the prefix, guess; one process, warm cache): median "
              f"{statistics.median(times):.0f} µs, mean {statistics.mean(times):.0f} µs, "
              f"99th percentile {times[int(len(times) * 0.99)]:.0f} µs, max {times[-1]:.0f} µs.")
        misses = [(kind, key, results[p], origins[p]) for p, kind, key, w in runs if kind != "random" and not w
                  and results[p][0][0] != key]
        if misses:
            print("\nMisses (type, key, guess):")
            for kind, key, (keys, confidence, what, _), origin in misses:
                print(f"- {kind} ({origin}): key {key:02X}, guessed {keys[0]:02X} ({confidence}, {what}); "
                      f"top 3 {' '.join(f'{k:02X}' for k in keys)}")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    sys.exit(main())
