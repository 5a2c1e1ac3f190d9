#!/usr/bin/env python3
"""The key guess's corpus: files of many kinds, made at benchmark time from what
a Debian system has, each encoded with random keys, split into a half for
deriving thresholds and a half for measuring.

Sources: the translations in the gettext catalogues under /usr/share/locale
(only catalogues whose path hashes to an odd value; scripts/derive_key_guess_models.py
learns from the even ones), recoded with Python's codecs (the same tables iconv
uses) into UTF-8, 8-bit code pages, double-byte CJK encodings and UTF-16; tables
and logs rendered from file metadata and bytes under /usr; audio synthesised with
sox and encoded with lame; office documents written with zipfile; compressed
programs with their first bytes cut; prefixes of 1-128 bytes of all of these;
and the older corpus of bench/key_guess_accuracy.py (ELF, PNG, fonts, ...).

Every sample gets a half (0: derive, 1: measure) from a hash of its kind and
index, so the halves hold different files of every kind.
"""
import gettext
import glob
import gzip
import hashlib
import io
import os
import random
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import key_guess_accuracy as older  # noqa: E402

PER_KIND = 50


def odd_half(path):
    return hashlib.sha1(path.encode()).digest()[0] % 2 == 1


def half_of(kind, index):
    return hashlib.sha1(f"{kind}/{index}".encode()).digest()[1] % 2


# Languages by script; the catalogues of each give the texts.
SCRIPTS = {
    "Cyrillic": ["ru", "uk", "bg", "sr", "be"],
    "Greek": ["el"],
    "Chinese": ["zh_CN", "zh_TW"],
    "Japanese": ["ja"],
    "Korean": ["ko"],
    "Arabic/Hebrew": ["ar", "he", "fa"],
    "Latin": ["de", "fr", "es", "pl", "cs", "pt_BR", "it", "tr", "vi"],
}

_catalogues = {}


def translations(lang):
    """The translated strings of the odd-half catalogues of one language, one list per catalogue."""
    if lang not in _catalogues:
        found = []
        for path in sorted(glob.glob(f"/usr/share/locale/{lang}/LC_MESSAGES/*.mo")):
            if not odd_half(path):
                continue
            try:
                with open(path, "rb") as f:
                    catalog = gettext.GNUTranslations(f)._catalog
            except Exception:
                continue
            strings = [v for k, v in catalog.items() if k and isinstance(v, str) and v.strip()]
            if len(strings) >= 5:
                found.append(strings)
        _catalogues[lang] = found
    return _catalogues[lang]


def text_sample(rng, langs, chars):
    """About chars characters of translations in one of langs, from a random place in one catalogue."""
    for _ in range(20):
        lang = rng.choice(langs)
        cats = translations(lang)
        if not cats:
            continue
        strings = rng.choice(cats)
        start = rng.randrange(len(strings))
        out = []
        total = 0
        for s in strings[start:] + strings[:start]:
            out.append(s)
            total += len(s) + 1
            if total >= chars:
                break
        text = "\n".join(out)[:chars]
        if len(text) >= min(chars, 40):
            return lang, text
    return None, None


def text_kinds(rng):
    """UTF-8 by script, 8-bit and double-byte code pages, UTF-16 with and without a byte-order mark."""
    sizes = lambda: int(rng.choice([100, 200, 400, 800, 1500, 3000]) * rng.uniform(0.8, 1.25))
    for script, langs in SCRIPTS.items():
        for i in range(PER_KIND):
            lang, text = text_sample(rng, langs, sizes())
            if text:
                yield f"UTF-8 text, {script}", text.encode("utf-8"), lang
    code_pages = [
        ("cp1251", ["ru", "uk", "bg", "sr", "be"], "8-bit cp1251 (Cyrillic)"),
        ("koi8-r", ["ru"], "8-bit KOI8-R (Russian)"),
        ("cp1252", ["de", "fr", "es", "it", "pt_BR"], "8-bit cp1252 (Western)"),
        ("iso-8859-7", ["el"], "8-bit ISO-8859-7 (Greek)"),
        ("gbk", ["zh_CN"], "GBK (Chinese)"),
        ("big5", ["zh_TW"], "Big5 (Chinese)"),
        ("shift_jis", ["ja"], "Shift-JIS (Japanese)"),
        ("euc-jp", ["ja"], "EUC-JP (Japanese)"),
        ("euc-kr", ["ko"], "EUC-KR (Korean)"),
    ]
    for codec, langs, kind in code_pages:
        made = 0
        for _ in range(PER_KIND * 3):
            if made >= PER_KIND:
                break
            lang, text = text_sample(rng, langs, sizes())
            if not text:
                continue
            data = text.encode(codec, errors="ignore")
            # Only text the code page holds nearly all of; dropping more would make a different text.
            if len(data) >= 0.9 * len(text.encode(codec, errors="replace")):
                made += 1
                yield kind, data, lang
    utf16_langs = ["ru", "el", "zh_CN", "ja", "de", "ko", "uk", "fr"]
    for endian in ("le", "be"):
        for bom in (False, True):
            kind = f"UTF-16{endian.upper()} {'with' if bom else 'without'} BOM"
            for i in range(PER_KIND // 2 if bom else PER_KIND):
                lang, text = text_sample(rng, utf16_langs, sizes())
                if text:
                    yield kind, (("\ufeff" if bom else "") + text).encode("utf-16-" + endian), lang


def usr_paths(rng, limit, pattern="/usr/*/*"):
    paths = [p for p in glob.glob(pattern) if odd_half(p) and os.path.isfile(p) and not os.path.islink(p)]
    rng.shuffle(paths)
    return paths[:limit]


def table_kinds(rng):
    """CSV/TSV tables and logs of file metadata, and hex dumps of programs."""
    paths = usr_paths(rng, 4000)
    for i in range(PER_KIND):
        style = i % 5
        rows = rng.randint(3, 150)
        start = rng.randrange(len(paths))
        picked = paths[start:start + rows] or paths[:rows]
        lines = []
        base = int(time.time()) - rng.randrange(10**8)
        for j, p in enumerate(picked):
            st = os.stat(p)
            t = base + j * rng.randint(1, 90)
            stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(t))
            if style == 0:
                lines.append(f"{t},{st.st_ino},{st.st_size},{st.st_mode & 0o7777:o},{st.st_nlink}")
            elif style == 1:
                lines.append(f"{stamp};{st.st_size};{st.st_blocks};{st.st_mtime:.3f}")
            elif style == 2:
                lines.append(f"{stamp}\t{st.st_ino}\t{st.st_size}\t{os.path.basename(p)}")
            elif style == 3:
                lines.append(f"{stamp},{rng.randint(1, 65535)},{st.st_size / 1024:.2f},{rng.random() * 100:.4f}")
            else:
                lines.append(f"{stamp} pid={rng.randint(100, 99999)} read {st.st_size} bytes in {rng.random():.6f} s")
        yield "CSV/TSV tables and logs", ("\n".join(lines) + "\n").encode(), f"style {style}"
    binaries = [p for p in paths if open(p, "rb").read(4) == b"\x7fELF"][:PER_KIND]
    for i, p in enumerate(binaries[:PER_KIND // 2]):
        data = open(p, "rb").read(4096)
        off = rng.randrange(0, max(1, len(data) - 512))
        chunk = data[off:off + rng.randint(64, 1024)]
        if i % 2:
            lines = [f"{off + k:08x}: " + " ".join(chunk[k + m:k + m + 2].hex() for m in range(0, 16, 2))
                     for k in range(0, len(chunk), 16)]
        else:
            lines = [f"{off + k:07o} " + " ".join(f"{b:03o}" for b in chunk[k:k + 16]) for k in range(0, len(chunk), 16)]
        yield "CSV/TSV tables and logs", ("\n".join(lines) + "\n").encode(), "hex dump"


def audio_kinds(rng, scratch):
    """MP3 with and without ID3 (lame), Ogg/FLAC/WAV (sox), from synthesised sound."""
    def synth(i):
        wav = os.path.join(scratch, f"a{i}.wav")
        wave = rng.choice(["sine", "square", "triangle", "pluck", "pinknoise", "brownnoise"])
        cmd = ["sox", "-n", "-r", str(rng.choice([22050, 44100, 48000])), "-c", str(rng.choice([1, 2])),
               "-b", "16", wav, "synth", f"{rng.uniform(0.3, 2.0):.2f}", wave, str(rng.randint(80, 3000)),
               "vol", f"{rng.uniform(0.1, 0.9):.2f}"]
        subprocess.run(cmd, check=True, capture_output=True)
        return wav

    for i in range(PER_KIND * 2):
        wav = synth(i)
        mp3 = wav[:-4] + ".mp3"
        tagged = i % 2 == 0
        cmd = ["lame", "--quiet", "-b", str(rng.choice([32, 64, 96, 128, 192, 256, 320]))]
        if rng.random() < 0.3:
            cmd = ["lame", "--quiet", "-V", str(rng.randint(0, 9))]
        if tagged:
            cmd += ["--add-id3v2", "--tt", f"Track {i}", "--ta", "sox"]
        elif i % 4 == 1:
            cmd += ["-t"]  # no Info frame either: the first frame is sound
        subprocess.run(cmd + [wav, mp3], check=True, capture_output=True)
        data = open(mp3, "rb").read()
        yield ("MP3 (ID3)" if tagged else "MP3 without ID3"), data, " ".join(cmd[2:5])
    for fmt, kind in (("ogg", "Ogg Vorbis (sox)"), ("flac", "FLAC (sox)"), ("wav", "WAV (sox)")):
        for i in range(PER_KIND // 2):
            wav = synth(1000 + i)
            out = wav[:-4] + "." + fmt
            if fmt != "wav":
                subprocess.run(["sox", wav, out], check=True, capture_output=True)
            yield kind, open(out, "rb").read(), fmt


def office_kinds(rng):
    """DOCX/XLSX/ODT-like archives written with zipfile, holding catalogue text."""
    for i in range(PER_KIND // 2):
        _, text = text_sample(rng, rng.choice(list(SCRIPTS.values())), 2000)
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
            if i % 2:
                z.writestr("mimetype", "application/vnd.oasis.opendocument.text", compress_type=zipfile.ZIP_STORED)
                z.writestr("content.xml", f"<office:document-content><text:p>{text}</text:p></office:document-content>")
            else:
                z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types/>')
                z.writestr("word/document.xml", f"<w:document><w:body><w:p><w:t>{text}</w:t></w:p></w:body></w:document>")
        yield "office document (zipfile)", buffer.getvalue(), "odt" if i % 2 else "docx"


def compressed_cut(rng):
    """gzip/xz/zstd/bzip2 of programs with 16, 64 or 512 bytes cut from the start."""
    programs = [p for p in usr_paths(rng, 600, "/usr/bin/*") if open(p, "rb").read(4) == b"\x7fELF"]
    for i in range(PER_KIND):
        tool = ["gzip", "xz", "zstd", "bzip2"][i % 4]
        data = subprocess.run([tool, "-c", programs[i % len(programs)]], capture_output=True).stdout
        cut = [16, 64, 512][i % 3]
        yield "compressed, first bytes cut", data[cut:], f"{tool} -{cut}"


def samples(rng, scratch):
    """(kind, bytes, origin, half) for the whole corpus before prefixes and keys."""
    sources = [text_kinds(rng), table_kinds(rng), audio_kinds(rng, scratch), office_kinds(rng), compressed_cut(rng),
               older.system_files(rng), older.made_files(rng, scratch)]
    index = {}
    out = []
    for source in sources:
        for kind, data, origin in source:
            if not data:
                continue
            i = index.get(kind, 0)
            index[kind] = i + 1
            out.append((kind, data[:65536], origin, half_of(kind, i)))
    # Prefixes of 1-128 bytes of the files above (not of the cut compressed data,
    # which says nothing at any length), in the halves of their sources.
    whole = [s for s in out if s[0] != "compressed, first bytes cut"]
    for i in range(PER_KIND * 4):
        kind, data, origin, half = rng.choice(whole)
        n = rng.randint(1, 128)
        out.append(("prefix of 1-128 bytes", data[:n], f"{kind}: {n} bytes", half))
    return out


def most_frequent_byte_key(data):
    """The baseline: the key that makes the most frequent byte a blank, or a zero
    where that reading has control bytes (binary data)."""
    if not data:
        return 0
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    top = max(range(256), key=lambda v: counts[v])
    blank = top ^ 0x20
    controls = sum(counts[v] for v in range(256) if (v ^ blank) < 0x20 and (v ^ blank) not in (9, 10, 13))
    return blank if controls * 50 <= len(data) else top


KEYS_PER_FILE = 3


def build_cases(rng, scratch, random_files):
    """Writes every case (sample ^ key, and random files) into scratch; returns their descriptions."""
    cases = []
    for index, (kind, data, origin, half) in enumerate(samples(rng, scratch)):
        for key in rng.sample(range(256), KEYS_PER_FILE):
            path = os.path.join(scratch, f"c{index}-{key:02X}")
            encoded = bytes(b ^ key for b in data[:4096])
            with open(path, "wb") as f:
                f.write(encoded)
            cases.append({"path": path, "kind": kind, "key": key, "half": half, "origin": origin,
                          "size": len(data), "baseline": most_frequent_byte_key(encoded) == key})
    for i in range(random_files):
        path = os.path.join(scratch, f"random-{i}")
        size = int(2 ** rng.uniform(0, 16))
        with open(path, "wb") as f:
            f.write(os.urandom(size))
        cases.append({"path": path, "kind": "random", "key": None, "half": i % 2, "origin": "random",
                      "size": size, "baseline": False})
    return cases


def run_batch(batch, cases):
    """Runs bench/key_guess_batch over all cases in one process and attaches its answers."""
    out = subprocess.run([batch], input="\n".join(c["path"] for c in cases) + "\n",
                         capture_output=True, text=True, check=True).stdout
    answers = {}
    for line in out.splitlines():
        fields = line.split("\t")
        answers[fields[0]] = fields
    for c in cases:
        path, keys, confidence, what, micros, *extra = answers[c["path"]]
        c["keys"] = [int(k, 16) for k in keys.split(",")]
        c["confidence"] = confidence
        c["what"] = what
        c["micros"] = float(micros)
        c["guess_micros"] = float(extra[0]) if extra else float(micros)
        c["evidence"] = extra[1:]


def table(cases, out=sys.stdout):
    """The per-kind Markdown table of one set of cases."""
    import statistics
    pct = lambda a, b: f"{100.0 * a / b:.1f} %" if b else "-"
    kinds = sorted({c["kind"] for c in cases if c["kind"] != "random"})
    print("| kind | cases | top-1 | top-3 | high / medium / low | wrong: high / medium | most frequent byte | median µs (guess) |",
          file=out)
    print("|---|---|---|---|---|---|---|---|", file=out)
    rows = [(k, [c for c in cases if c["kind"] == k]) for k in kinds]
    rows.append(("**all**", [c for c in cases if c["kind"] != "random"]))
    for kind, sel in rows:
        n = len(sel)
        top1 = sum(c["keys"][0] == c["key"] for c in sel)
        top3 = sum(c["key"] in c["keys"] for c in sel)
        conf = {x: sum(c["confidence"] == x for c in sel) for x in ("high", "medium", "low")}
        wrong = {x: sum(c["confidence"] == x and c["keys"][0] != c["key"] for c in sel) for x in ("high", "medium")}
        base = sum(c["baseline"] for c in sel)
        med = statistics.median(c["guess_micros"] for c in sel)
        bold = (lambda s: f"**{s}**") if kind == "**all**" else (lambda s: s)
        print(f"| {kind} | {n} | {bold(pct(top1, n))} | {pct(top3, n)} | {conf['high']} / {conf['medium']} / {conf['low']} "
              f"| {wrong['high']} / {wrong['medium']} | {pct(base, n)} | {med:.0f} |", file=out)
    randoms = [c for c in cases if c["kind"] == "random"]
    if randoms:
        high = sum(c["confidence"] == "high" for c in randoms)
        medium = sum(c["confidence"] == "medium" for c in randoms)
        print(f"\nRandom files (1 B to 64 KiB): {len(randoms)}; high: {high}; medium: {medium}.", file=out)
    for name, field in (("guess alone", "guess_micros"), ("open, read the prefix and guess", "micros")):
        times = sorted(c[field] for c in cases)
        print(f"Time per file, {name}: median {statistics.median(times):.0f} µs, "
              f"99th percentile {times[int(len(times) * 0.99)]:.0f} µs, max {times[-1]:.0f} µs.", file=out)


def main():
    import argparse
    import json
    import shutil
    import tempfile
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--batch", required=True, help="path of bench/key_guess_batch")
    parser.add_argument("--seed", type=int, default=19)
    parser.add_argument("--random", type=int, default=2000, help="random files, half of them in each half")
    parser.add_argument("--dump", help="write every case and its answer here, one JSON object a line")
    parser.add_argument("--misses", action="store_true", help="list the wrong answers of the measuring half")
    parser.add_argument("--keep", help="keep the encoded corpus in this folder, or reuse it if it is there")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    manifest = args.keep and os.path.join(args.keep, "manifest.json")
    if manifest and os.path.exists(manifest):
        with open(manifest) as f:
            cases = json.load(f)
        run_batch(args.batch, cases)
    else:
        scratch = args.keep or tempfile.mkdtemp(prefix="key-guess-corpus-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        os.makedirs(scratch, exist_ok=True)
        try:
            cases = build_cases(rng, scratch, args.random)
            if manifest:
                with open(manifest, "w") as f:
                    json.dump(cases, f)
            run_batch(args.batch, cases)
        finally:
            if not args.keep:
                shutil.rmtree(scratch)
    if args.dump:
        with open(args.dump, "w") as f:
            for c in cases:
                f.write(json.dumps(c, ensure_ascii=False) + "\n")
    for half, name in ((0, "deriving half"), (1, "measuring half")):
        sel = [c for c in cases if c["half"] == half]
        print(f"\n### The {name}: {len([c for c in sel if c['kind'] != 'random'])} cases "
              f"({KEYS_PER_FILE} keys per file), seed {args.seed}\n")
        table(sel)
    if args.misses:
        print("\nMisses of the measuring half:")
        for c in cases:
            if c["half"] == 1 and c["kind"] != "random" and c["keys"][0] != c["key"]:
                print(f"- {c['kind']} ({c['origin']}, {c['size']} B): key {c['key']:02X}, guessed "
                      f"{' '.join(f'{k:02X}' for k in c['keys'])} {c['confidence']} ({c['what']}) {' '.join(c['evidence'])}")


if __name__ == "__main__":
    sys.exit(main())
