#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Derives the text models of rules/key_guess_text_models.h and prints that header.

Each model is the byte distribution of one script in one encoding, learnt from
the translations in the gettext catalogues under /usr/share/locale (recoded with
Python's codecs, the tables iconv uses), plus one model of digit-heavy text
(tables of file metadata and hex dumps of programs under /usr, and the time
zone tables). Only catalogues and files whose path hashes to an even value are
used; bench/key_guess_corpus.py draws its corpus from the odd ones.

Every catalogue (or file) weighs the same; a small floor keeps every byte possible.

Usage: python3 scripts/derive_text_models.py > rules/key_guess_text_models.h
"""
import gettext
import glob
import hashlib
import math
import os
import time

# (what the guess says, encoding family, codec, languages)
MODELS = [
    ("UTF-8 text (Cyrillic)", "kUtf8", "utf-8", ["ru", "uk", "bg", "sr", "be", "mk", "kk"]),
    ("UTF-8 text (Greek)", "kUtf8", "utf-8", ["el"]),
    ("UTF-8 text (Chinese)", "kUtf8", "utf-8", ["zh_CN", "zh_TW", "zh_HK"]),
    ("UTF-8 text (Japanese)", "kUtf8", "utf-8", ["ja"]),
    ("UTF-8 text (Korean)", "kUtf8", "utf-8", ["ko"]),
    ("UTF-8 text (Arabic, Hebrew, Persian)", "kUtf8", "utf-8", ["ar", "he", "fa", "ur"]),
    ("UTF-8 text (Indic, Thai, Georgian, Armenian)", "kUtf8", "utf-8", ["hi", "bn", "ta", "te", "mr", "th", "ka", "hy"]),
    ("UTF-8 text (Latin script)", "kUtf8", "utf-8",
     ["de", "fr", "es", "pl", "cs", "pt_BR", "pt", "it", "tr", "vi", "hu", "ro", "sv", "nl", "da", "fi", "sk", "hr"]),
    ("text (cp1251, Cyrillic)", "kSingleByte", "cp1251", ["ru", "uk", "bg", "sr", "be", "mk"]),
    ("text (KOI8-R/KOI8-U, Cyrillic)", "kSingleByte", "koi8_u", ["ru", "uk"]),
    ("text (cp1252/Latin-1, Western)", "kSingleByte", "cp1252", ["de", "fr", "es", "it", "pt_BR", "pt", "sv", "nl", "da", "fi"]),
    ("text (ISO-8859-2/cp1250, Central European)", "kSingleByte", "cp1250", ["pl", "cs", "sk", "hu", "hr", "ro", "sl"]),
    ("text (ISO-8859-7, Greek)", "kSingleByte", "iso8859_7", ["el"]),
    ("text (TIS-620/cp874, Thai)", "kSingleByte", "cp874", ["th"]),
    ("GBK text (Chinese)", "kGbk", "gbk", ["zh_CN"]),
    ("Big5 text (Chinese)", "kBig5", "big5", ["zh_TW", "zh_HK"]),
    ("Shift-JIS text (Japanese)", "kShiftJis", "shift_jis", ["ja"]),
    ("EUC-JP text (Japanese)", "kEuc", "euc_jp", ["ja"]),
    ("EUC-KR text (Korean)", "kEuc", "euc_kr", ["ko"]),
]
FLOOR = 1.0 / 8192


def in_model_half(path):
    return hashlib.sha1(path.encode()).digest()[0] % 2 == 0


def catalogue_texts(lang):
    for path in sorted(glob.glob(f"/usr/share/locale/{lang}/LC_MESSAGES/*.mo")):
        if not in_model_half(path):
            continue
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except Exception:
            continue
        strings = [v for k, v in catalog.items() if k and isinstance(v, str) and v.strip()]
        if len(strings) >= 5:
            yield "\n".join(strings)


def digit_texts():
    """Tables of numbers as systems write them: metadata, hex and octal dumps, the time zone tables."""
    paths = sorted(p for p in glob.glob("/usr/*/*") if in_model_half(p) and os.path.isfile(p) and not os.path.islink(p))
    for start in range(0, min(len(paths), 3000), 100):
        rows = []
        for j, p in enumerate(paths[start:start + 100]):
            st = os.stat(p)
            stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(st.st_mtime))
            sep = ",;\t|"[(start // 100) % 4]
            rows.append(sep.join([stamp, str(st.st_ino), str(st.st_size), f"{st.st_mode & 0o7777:o}",
                                  str(st.st_blocks), f"{st.st_size / 1024:.2f}"]))
        yield "\n".join(rows) + "\n"
    for p in [p for p in paths if p.startswith("/usr/bin/")][:40]:
        data = open(p, "rb").read(1024)
        yield "\n".join(f"{k:08x}: " + " ".join(data[k + m:k + m + 2].hex() for m in range(0, 16, 2))
                        for k in range(0, len(data), 16)) + "\n"
        yield "\n".join(f"{k:07o} " + " ".join(f"{b:03o}" for b in data[k:k + 16]) for k in range(0, len(data), 16)) + "\n"
    for p in glob.glob("/usr/share/zoneinfo/*.tab"):
        yield open(p, encoding="utf-8").read()


def model(samples):
    weights = [0.0] * 256
    count = 0
    for data in samples:
        if len(data) < 64:
            continue
        data = data[:65536]
        counts = [0] * 256
        for b in data:
            counts[b] += 1
        for b in range(256):
            weights[b] += counts[b] / len(data)
        count += 1
    total = sum(weights)
    return count, [math.log((weights[b] / total + FLOOR) / (1 + 256 * FLOOR)) for b in range(256)]


def main():
    rows = []
    for what, family, codec, langs in MODELS:
        samples = [t.encode(codec, errors="ignore") for lang in langs for t in catalogue_texts(lang)]
        count, logs = model(samples)
        rows.append((what, family, count, logs))
    count, logs = model(t.encode() for t in digit_texts())
    rows.append(("text (tables, logs, digits)", "kSingleByte", count, logs))

    print("// SPDX-License-Identifier: MIT")
    print("// Generated by scripts/derive_text_models.py; do not edit by hand.")
    print("// Natural logarithms of byte frequencies of text in one script and encoding,")
    print("// from the translations of the gettext catalogues of a Debian system (each")
    print("// catalogue weighs the same), and of tables of numbers made from its files.")
    print("#pragma once\n\n#include <array>\n#include <string_view>\n")
    print("namespace decoding::detail {\n")
    print("// How a model's bytes combine into characters, which a reading must obey.")
    print("enum class TextEncoding { kSingleByte, kUtf8, kGbk, kBig5, kShiftJis, kEuc };\n")
    print("struct TextModel {")
    print("  std::string_view what;")
    print("  TextEncoding encoding;")
    print("  // A reading with bytes >= 0x80 has at least this share of blanks, tabs and")
    print("  // line ends, in thousandths: a quarter of the model's own (0: no such rule,")
    print("  // for scripts written without blanks).")
    print("  unsigned minSeparatorsPerMille;")
    print("  std::array<float, 256> log;")
    print("};\n")
    print(f"inline constexpr std::array<TextModel, {len(rows)}> kTextModels = {{{{")
    for what, family, count, logs in rows:
        print(f"    // {count} samples")
        separators = sum(math.exp(logs[b]) for b in (9, 10, 13, 32))
        rule = round(1000 * separators / 4) if family == "kSingleByte" else 0
        print(f"    {{\"{what}\", TextEncoding::{family}, {rule}, {{")
        for r in range(0, 256, 16):
            print("        " + ", ".join(f"{v:.2f}f" for v in logs[r:r + 16]) + ",")
        print("    }},")
    print("}};\n")
    print("}  // namespace decoding::detail")


if __name__ == "__main__":
    main()
