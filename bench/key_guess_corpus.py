#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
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
import base64
import gettext
import glob
import gzip
import hashlib
import io
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time
import zipfile
import zlib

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


def _stat_rows(rng, paths, rows):
    start = rng.randrange(len(paths))
    picked = paths[start:start + rows] or paths[:rows]
    return [os.stat(p) for p in picked], picked


def structured_kinds(rng):
    """Text without blanks: number tables with semicolons, tabs and pipes,
    comma-separated machine logs, minified JSON; base64 (one line, wrapped at
    64 and 76), base32 and hex strings of programs and their runs of zeros."""
    paths = usr_paths(rng, 4000)
    for sep, kind in ((";", "number table, semicolons"), ("\t", "number table, tabs"), ("|", "number table, pipes")):
        for i in range(PER_KIND):
            stats, _ = _stat_rows(rng, paths, rng.randint(4, 150))
            lines = []
            if i % 3 == 0:
                lines.append(sep.join(["ino", "size", "blocks", "mode", "mtime"]))
            for st in stats:
                cells = [str(st.st_ino), str(st.st_size), str(st.st_blocks), f"{st.st_mode & 0o7777:o}", f"{st.st_mtime:.2f}"]
                lines.append(sep.join(cells[:3 + i % 3]))
            yield kind, ("\n".join(lines) + "\n").encode(), f"{len(lines)} rows"
    for i in range(PER_KIND):
        stats, picked = _stat_rows(rng, paths, rng.randint(4, 120))
        base = int(time.time()) - rng.randrange(10**8)
        lines = []
        for j, (st, p) in enumerate(zip(stats, picked)):
            t = base + j * rng.randint(1, 90)
            ip = ".".join(str(rng.randint(1, 254)) for _ in range(4))
            stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ" if i % 2 else "%Y-%m-%d %H:%M:%S", time.gmtime(t)).replace(" ", "T")
            fields = [stamp, ip, rng.choice(["GET", "POST", "PUT"]), p, str(rng.choice([200, 200, 304, 404])), str(st.st_size)]
            lines.append(",".join(fields[:4 + i % 3]))
        yield "machine log, commas, no blanks", ("\n".join(lines) + "\n").encode(), f"{len(lines)} lines"
    for i in range(PER_KIND):
        stats, picked = _stat_rows(rng, paths, rng.randint(2, 60))
        records = [{"path": p, "size": st.st_size, "inode": st.st_ino, "mode": f"{st.st_mode & 0o7777:o}",
                    "mtime": round(st.st_mtime, 3), "links": st.st_nlink} for st, p in zip(stats, picked)]
        doc = {"files": records, "count": len(records)} if i % 2 else records
        yield "minified JSON", json.dumps(doc, separators=(",", ":")).encode(), f"{len(records)} records"
    binaries = [p for p in paths if open(p, "rb").read(4) == b"\x7fELF"]
    others = [p for p in paths if p not in binaries]
    for i in range(PER_KIND * 2):
        p = rng.choice(binaries if i % 3 else others)
        data = open(p, "rb").read(8192)
        off = rng.randrange(0, max(1, len(data) - 256)) if i % 4 else 0
        raw = data[off:off + rng.randint(24, 3000)]
        form = i % 6
        if form < 3:
            text = base64.b64encode(raw)
            width = [0, 64, 76][form]
            kind = ["base64, one line", "base64, wrapped at 64", "base64, wrapped at 76"][form]
        elif form == 3:
            text, width, kind = base64.b32encode(raw), rng.choice([0, 64, 76]), "base32"
        else:
            text = raw.hex().encode()
            if i % 2:
                text = text.upper()
            width, kind = rng.choice([0, 0, 32, 64]), "hex string"
        if width:
            text = b"\n".join(text[k:k + width] for k in range(0, len(text), width)) + b"\n"
        yield kind, text, f"{p} @{off} width {width}"


def _ascii_paragraphs(rng, count):
    docs = [p for p in glob.glob("/usr/share/doc/*/copyright") if odd_half(p)]
    out = []
    for p in rng.sample(docs, min(len(docs), count * 3)):
        try:
            text = open(p, encoding="ascii").read()
        except (UnicodeDecodeError, OSError):
            continue
        paras = [x.strip() for x in text.split("\n\n") if 80 <= len(x.strip()) <= 900]
        out.extend(paras)
        if len(out) >= count:
            break
    return out


def mixed_kinds(rng):
    """Pages mostly in ASCII with headings in Chinese, Japanese or Korean (20-35 %
    of the bytes not ASCII) in UTF-8, GBK, Shift-JIS and EUC-KR; GB18030 text with
    four-byte sequences (bullets and other characters GBK lacks)."""
    paras = _ascii_paragraphs(rng, 400)
    for codec, lang, kind in (("utf-8", "ko", "mixed script, UTF-8 (Korean)"), ("utf-8", "ja", "mixed script, UTF-8 (Japanese)"),
                              ("euc-kr", "ko", "mixed script, EUC-KR"), ("shift_jis", "ja", "mixed script, Shift-JIS"),
                              ("gbk", "zh_CN", "mixed script, GBK")):
        made = 0
        for _ in range(PER_KIND * 4):
            if made >= PER_KIND:
                break
            target = rng.choice([400, 800, 1500, 3000])
            parts, size, high = [], 0, 0
            while size < target:
                _, heading = text_sample(rng, [lang], rng.randint(20, 80))
                if not heading:
                    break
                heading = heading.split("\n")[0]
                h = heading.encode(codec, errors="ignore")
                # Body text about two to three and a half times the heading's
                # bytes that are not ASCII, for a share of 20-35 %.
                wanted = int(sum(b >= 0x80 for b in h) * rng.uniform(1.9, 3.6)) + 1
                body = b""
                while len(body) < wanted:
                    body += rng.choice(paras).encode() + b"\n"
                body = body[:wanted]
                parts += [b"## " + h, b"", body, b""]
                size += len(h) + len(body) + 5
                high += sum(b >= 0x80 for b in h)
            data = b"\n".join(parts)[:4096]
            share = sum(b >= 0x80 for b in data) / max(1, len(data))
            if 0.20 <= share <= 0.35:
                made += 1
                yield kind, data, f"{share:.0%} not ASCII"
    made = 0
    for _ in range(PER_KIND * 4):
        if made >= PER_KIND:
            break
        _, text = text_sample(rng, ["zh_CN"], rng.choice([200, 400, 800, 1500]))
        if not text:
            continue
        lines = text.split("\n")
        marks = ["\u2022 ", "\u2022", "\u25cf ", "\u2713 ", "\u00b7", "\u20ac"]
        text = "\n".join(rng.choice(marks) + l if rng.random() < 0.5 else l for l in lines)
        data = text.encode("gb18030")
        if any(data[k] >= 0x81 and 0x30 <= data[k + 1] <= 0x39 for k in range(len(data) - 1)):
            made += 1
            yield "GB18030 with four-byte sequences", data, "zh_CN"


def short_kinds(rng):
    """Headings in capitals and 16-byte texts of many languages and encodings."""
    heads = []
    for p in sorted(glob.glob("/usr/share/man/man1/*.gz")):
        if odd_half(p) and len(heads) < 2000:
            try:
                with gzip.open(p, "rt", errors="ignore") as f:
                    for line in f.read(20000).splitlines():
                        if line.startswith((".SH ", ".SS ")):
                            h = line[4:].strip().strip('"')
                            if h.isupper() and len(h) >= 4:
                                heads.append(h)
            except OSError:
                pass
    paras = _ascii_paragraphs(rng, 300)
    for i in range(PER_KIND * 2):
        if i % 2 and paras:
            words = [w for w in rng.choice(paras).split() if w.isalpha()]
            h = " ".join(words[:rng.randint(1, 5)]).upper()
        else:
            h = " ".join(rng.sample(heads, rng.randint(1, 3)))
        h = h[:rng.randint(16, 64)]
        if len(h) >= 8:
            yield "all-caps heading", (h + ("\n" if i % 3 else "")).encode(), h
    encodings = [("utf-8", SCRIPTS["Latin"]), ("utf-8", SCRIPTS["Cyrillic"]), ("utf-8", ["zh_CN", "ja", "ko"]),
                 ("cp1251", ["ru"]), ("gbk", ["zh_CN"]), ("shift_jis", ["ja"]), ("euc-kr", ["ko"])]
    made = 0
    for i in range(PER_KIND * 6):
        if made >= PER_KIND * 3:
            break
        if i % 3 == 0 and paras:
            data = rng.choice(paras).encode()
        else:
            codec, langs = rng.choice(encodings)
            _, text = text_sample(rng, langs, 200)
            if not text:
                continue
            data = text.encode(codec, errors="ignore")
        start = rng.randrange(0, max(1, len(data) - 16)) if i % 2 else 0
        chunk = data[start:start + 16]
        if len(chunk) == 16:
            made += 1
            yield "16-byte text", chunk, "ASCII" if i % 3 == 0 else "catalogue"


def raw_deflate_kinds(rng):
    """Raw deflate streams (no header) of programs and texts: nothing to go by."""
    paths = usr_paths(rng, 600, "/usr/bin/*") + usr_paths(rng, 200, "/usr/share/doc/*/copyright")
    rng.shuffle(paths)
    for i in range(PER_KIND // 2):
        c = zlib.compressobj(rng.randint(1, 9), zlib.DEFLATED, -15)
        with open(paths[i], "rb") as f:
            data = c.compress(f.read(65536)) + c.flush()
        yield "raw deflate (no header)", data, paths[i]


def _find(suffixes, min_size=512):
    """Files under /usr of the odd half ending in one of suffixes, sorted (one walk, cached)."""
    if not _walked:
        for folder, _, names in os.walk("/usr"):
            for name in names:
                path = os.path.join(folder, name)
                if odd_half(path) and not os.path.islink(path):
                    _walked.append(path)
        _walked.sort()
    out = []
    for p in _walked:
        if p.endswith(suffixes):
            try:
                if os.path.getsize(p) >= min_size:
                    out.append(p)
            except OSError:
                pass
    return out


_walked = []


def _words(rng, langs, count):
    """Distinct words of the catalogues of langs (letters only), as users' word lists hold them."""
    seen = set()
    for lang in langs:
        for strings in translations(lang):
            for s in strings:
                for w in s.split():
                    w = w.strip(".,:;!?()[]\"'«»“”„%")
                    if len(w) >= 2 and w.isalpha():
                        seen.add(w)
    words = sorted(seen)
    rng.shuffle(words)
    return words[:count]


def _prose(rng, count):
    """English paragraphs from copyright texts and licences, with typographic quotes, dashes and ellipses."""
    out = []
    for para in _ascii_paragraphs(rng, count):
        text = " ".join(para.split())
        text = re.sub(r'"([^"]*)"', "\u201c\\1\u201d", text)
        text = re.sub(r"(\w)'(\w)", "\\1\u2019\\2", text)
        text = re.sub(r"'([^']*)'", "\u2018\\1\u2019", text)
        text = text.replace(" - ", " \u2014 ").replace("--", "\u2014").replace("...", "\u2026")
        out.append(text)
    return out


def _wrap(text, width):
    lines, line = [], ""
    for w in text.split():
        if line and len(line) + 1 + len(w) > width:
            lines.append(line)
            line = w
        else:
            line = f"{line} {w}" if line else w
    return "\n".join(lines + [line])


def _minify_css(css):
    css = re.sub(r"/\*.*?\*/", "", css, flags=re.S)
    css = re.sub(r"\s+", " ", css)
    css = re.sub(r"\s*([{};:,>])\s*", r"\1", css)
    return css.replace(";}", "}").strip()


def _css_generated(rng):
    props = [("color", lambda: f"#{rng.randrange(16**6):06x}"), ("margin", lambda: f"{rng.randint(0, 40)}px {rng.randint(0, 40)}px"),
             ("padding", lambda: f"{rng.uniform(0, 3):.2f}em"), ("font-size", lambda: f"{rng.randint(9, 32)}px"),
             ("background", lambda: f"rgba({rng.randint(0, 255)},{rng.randint(0, 255)},{rng.randint(0, 255)},.{rng.randint(1, 9)})"),
             ("display", lambda: rng.choice(["block", "flex", "none", "inline-block", "grid"])),
             ("border", lambda: f"{rng.randint(1, 3)}px solid #{rng.randrange(4096):03x}"),
             ("width", lambda: f"{rng.randint(1, 100)}%"), ("z-index", lambda: str(rng.randint(1, 9999))),
             ("transition", lambda: f"all .{rng.randint(1, 9)}s ease-in-out"), ("line-height", lambda: f"{rng.uniform(1, 2):.3f}")]
    names = ["btn", "nav", "card", "header", "footer", "modal", "row", "col", "active", "disabled", "icon", "list", "item",
             "title", "container", "form-control", "dropdown", "badge", "alert", "table"]
    rules = []
    for _ in range(rng.randint(5, 80)):
        sel = ",".join(rng.choice([".", "#", ""]) + rng.choice(names) + rng.choice(["", ":hover", " a", ">li", "::before", "-lg"])
                       for _ in range(rng.randint(1, 3)))
        body = ";".join(f"{k}:{v()}" for k, v in rng.sample(props, rng.randint(1, 6)))
        rules.append(f"{sel}{{{body}}}")
    return "".join(rules)


def _vlq(value):
    chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    v = (-value << 1) | 1 if value < 0 else value << 1
    out = ""
    while True:
        digit = v & 31
        v >>= 5
        out += chars[digit | (32 if v else 0)]
        if not v:
            return out


def _source_map(rng, names):
    lines = []
    for _ in range(rng.randint(1, 40)):
        segs = []
        for _ in range(rng.randint(1, 60)):
            seg = [rng.randint(0, 300), rng.choice([0, 0, 0, 1, -1]), rng.randint(-20, 40), rng.randint(-80, 80)]
            if rng.random() < 0.5:
                seg.append(rng.randint(-30, 30))
            segs.append("".join(_vlq(x) for x in seg))
        lines.append(",".join(segs))
    doc = {"version": 3, "file": rng.choice(names) + ".min.js", "sources": [f"../src/{n}.js" for n in rng.sample(names, rng.randint(1, 4))],
           "names": rng.sample(names, min(len(names), rng.randint(3, 40))), "mappings": ";".join(lines)}
    if rng.random() < 0.5:
        doc = {k: doc[k] for k in ("version", "sources", "names", "mappings", "file")}
    return json.dumps(doc, separators=(",", ":"))


def user_kinds(rng):
    """Files as users have them: minified JSON of the system's JSON files and of
    generated records (nested, unicode escapes, numbers); CSS as shipped and
    minified, and generated; mail (headers, MIME parts, base64 and quoted-printable
    bodies); word lists (one word a line, sorted or not, several languages and
    encodings); source maps; English prose in UTF-8 with typographic quotes and
    dashes; tables of numbers without a blank (any separator, any line end);
    logs made mostly of digits whose lines hold different numbers of fields;
    minified JavaScript."""
    jsons = _find((".json",))
    rng.shuffle(jsons)
    made = 0
    for p in jsons:
        if made >= PER_KIND:
            break
        try:
            doc = json.load(open(p, encoding="utf-8"))
        except (ValueError, OSError, UnicodeDecodeError):
            continue
        text = json.dumps(doc, separators=(",", ":"), ensure_ascii=made % 2 == 0)
        if len(text) >= 200:
            made += 1
            yield "minified JSON (system files)", text.encode(), p
    paths = usr_paths(rng, 2000)
    words = _words(rng, ["de", "fr", "ru", "ja", "el", "es"], 3000)
    for i in range(PER_KIND):
        form = i % 4
        if form == 0:  # numbers-heavy arrays
            doc = [[round(rng.gauss(0, 1000), rng.randint(0, 6)) for _ in range(rng.randint(2, 8))] for _ in range(rng.randint(5, 200))]
        elif form == 1:  # nested records with unicode words
            doc = {"data": [{"id": rng.randint(1, 10**9), "name": rng.choice(words), "tags": rng.sample(words, 3),
                             "geo": {"lat": rng.uniform(-90, 90), "lon": rng.uniform(-180, 180)}, "ok": rng.random() < .5,
                             "parent": None} for _ in range(rng.randint(2, 40))], "page": rng.randint(1, 99)}
        elif form == 2:  # metrics: time stamps and numbers only
            t = int(time.time()) - rng.randrange(10**8)
            doc = {"series": [{"t": t + k * 60, "v": rng.randint(0, 10**6), "p95": round(rng.uniform(0, 500), 3)} for k in range(rng.randint(5, 120))]}
        else:  # file records with paths
            recs = []
            for p in paths[rng.randrange(len(paths)):][:rng.randint(3, 60)]:
                st = os.stat(p)
                recs.append({"path": p, "size": st.st_size, "mtime": int(st.st_mtime), "mode": st.st_mode})
            doc = {"files": recs}
        yield "minified JSON (records)", json.dumps(doc, separators=(",", ":"), ensure_ascii=i % 3 != 1).encode(), f"form {form}"
    css = _find((".css",), 256)
    for i in range(PER_KIND):
        if css and i % 3 != 2:
            try:
                text = open(rng.choice(css), encoding="utf-8", errors="ignore").read()
            except OSError:
                continue
            if i % 3 == 1:
                text = _minify_css(text)
            yield "CSS", text.encode(), "system css" + (", minified" if i % 3 == 1 else "")
        else:
            yield "CSS", _css_generated(rng).encode(), "generated, minified"
    prose = _prose(rng, 300)
    for i in range(PER_KIND):
        import email.message
        import email.policy
        body = "\n\n".join(_wrap(rng.choice(prose), 72) for _ in range(rng.randint(1, 4)))
        msg = email.message.EmailMessage(policy=email.policy.SMTP if i % 2 else email.policy.default)
        who = rng.choice(["alice", "bob", "carol", "dave", "erin", "frank"])
        msg["From"] = f"{who.title()} Example <{who}@example.org>"
        msg["To"] = f"list-{rng.randint(1, 99)}@lists.example.net"
        msg["Subject"] = rng.choice(prose)[:rng.randint(20, 70)]
        msg["Date"] = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(int(time.time()) - rng.randrange(10**8)))
        msg["Message-ID"] = f"<{rng.randrange(16**12):012x}.{rng.randint(1, 9999)}@mail.example.org>"
        if i % 4 == 0:
            msg.set_content(body)
        elif i % 4 == 1:
            msg.set_content(body, cte="quoted-printable")
        elif i % 4 == 2:
            msg.set_content(body)
            msg.add_attachment(os.urandom(rng.randint(200, 3000)) if rng.random() < .5 else open(rng.choice(paths), "rb").read(3000),
                               maintype="application", subtype="octet-stream", filename="data.bin")
        else:
            msg.set_content(body, cte="base64")
        data = msg.as_bytes()
        if i % 3 == 0:
            data = b"".join(f"Received: from mx{k}.example.net (mx{k}.example.net [192.0.2.{rng.randint(1, 254)}])\r\n\tby mail.example.org; "
                            f"{msg['Date']}\r\n".encode() for k in range(rng.randint(1, 4))) + data
        yield "mail", data, f"form {i % 4}"
    for i in range(PER_KIND):
        codec, langs = [("utf-8", ["de", "fr", "es", "pl", "cs"]), ("utf-8", ["ru", "uk"]), ("cp1252", ["de", "fr", "es"]),
                        ("cp1251", ["ru"]), ("utf-8", ["el"]), ("ascii", ["de", "fr", "es", "it"])][i % 6]
        ws = _words(rng, langs, 4000)
        if codec == "ascii":
            ws = [w for w in ws if w.isascii()]
        ws = ws[:rng.randint(20, 800)]
        if i % 2 == 0:
            ws.sort(key=str.lower)
        data = "\n".join(ws).encode(codec, errors="ignore") + b"\n"
        yield "word list", data, f"{codec} {langs[0]}"
    names = [w for w in _words(rng, ["de", "fr", "es"], 2000) if w.isascii()]
    maps = [p for p in _find((".map",)) if open(p, "rb").read(1) == b"{"]
    for i in range(PER_KIND):
        if maps and i % 5 == 0:
            yield "source map", open(rng.choice(maps), "rb").read(8192), "system"
        else:
            yield "source map", _source_map(rng, names).encode(), "generated"
    for i in range(PER_KIND):
        text = "\n\n".join(_wrap(p, rng.choice([70, 72, 79, 1000])) for p in rng.sample(prose, rng.randint(1, 6)))
        yield "English prose, UTF-8, typographic", text.encode(), "copyright"
    for i in range(PER_KIND * 2):
        sep = rng.choice([",", ";", "\t", "|", ":", "/"])
        end = rng.choice(["\n", "\r\n", "\r"])
        stats, _ = _stat_rows(rng, paths, rng.randint(4, 150))
        cols = rng.randint(2, 6)
        lines = []
        for st in stats:
            cells = [str(st.st_ino), str(st.st_size), str(st.st_blocks), f"{st.st_mode & 0o7777:o}", f"{st.st_mtime:.2f}",
                     str(rng.randint(0, 10**rng.randint(1, 8))), f"{rng.uniform(-100, 100):.3f}"]
            lines.append(sep.join(rng.sample(cells, cols) if i % 2 else cells[:cols]))
        yield "number table, no blank", (end.join(lines) + end).encode(), f"{sep!r} {end!r} {cols} columns"
    for i in range(PER_KIND):
        base = int(time.time()) - rng.randrange(10**8)
        lines = []
        for j in range(rng.randint(5, 150)):
            t = base + j * rng.randint(1, 30)
            stamp = (str(t) if i % 3 == 0 else time.strftime("%Y%m%d%H%M%S" if i % 3 == 1 else "%Y-%m-%dT%H:%M:%S", time.gmtime(t)))
            fields = [stamp]
            for _ in range(rng.randint(1, 6)):
                fields.append(rng.choice([str(rng.randint(0, 99999)), f"{rng.uniform(0, 1000):.2f}",
                                          ".".join(str(rng.randint(1, 254)) for _ in range(4)), str(rng.randint(-50, 50))]))
            lines.append(rng.choice([",", ",", ";"]) .join(fields) if i % 2 else ",".join(fields))
        yield "digit log, varying fields", ("\n".join(lines) + "\n").encode(), f"form {i % 3}"
    js = _find((".min.js",)) + _find((".js",), 2048)
    for i in range(PER_KIND):
        p = rng.choice(js)
        text = open(p, encoding="utf-8", errors="ignore").read()
        if not p.endswith(".min.js"):
            text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
            text = re.sub(r"(?m)^\s*//.*$", "", text)
            text = re.sub(r"\s*\n\s*", "\n", text)
            text = re.sub(r"[ \t]+", " ", text)
            text = re.sub(r" ?([{}();,=+<>:?]) ?", r"\1", text).replace("\n", "" if i % 2 else "\n")
        yield "minified JavaScript", text.encode()[:65536], p


def _sql_dump(rng, words, paths):
    """A dump as mysqldump or pg_dump writes it: a header comment, CREATE TABLE, INSERT rows."""
    table = rng.choice(["users", "files", "orders", "log_entries", "products", "wp_posts"])
    cols = [("id", "int(11) NOT NULL AUTO_INCREMENT"), ("name", "varchar(255) NOT NULL"), ("size", "bigint DEFAULT NULL"),
            ("created", "datetime NOT NULL"), ("score", "decimal(10,2) DEFAULT '0.00'"), ("path", "text")]
    cols = cols[:rng.randint(3, 6)]
    out = [f"-- MySQL dump 10.13  Distrib 8.0.{rng.randint(10, 40)}, for Linux (x86_64)", "--",
           f"-- Table structure for table `{table}`", "--", "", f"DROP TABLE IF EXISTS `{table}`;",
           f"CREATE TABLE `{table}` ("] + [f"  `{c}` {t}," for c, t in cols] + [
           "  PRIMARY KEY (`id`)", ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;", "",
           f"LOCK TABLES `{table}` WRITE;"]
    if rng.random() < 0.3:
        out = [l.replace("`", '"') for l in out if "ENGINE" not in l and "LOCK" not in l] + [");"]
    base = int(time.time()) - rng.randrange(10**8)
    rows = []
    for k in range(rng.randint(5, 200)):
        st_path = rng.choice(paths)
        vals = [str(k + 1), "'" + rng.choice(words).replace("'", "''") + "'", str(rng.randint(0, 10**7)),
                "'" + time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(base + k * rng.randint(1, 999))) + "'",
                f"{rng.uniform(0, 1000):.2f}", "'" + st_path + "'"]
        rows.append("(" + ",".join(vals[:len(cols)]) + ")")
    if rng.random() < 0.5:
        out.append(f"INSERT INTO `{table}` VALUES " + ",".join(rows) + ";")
    else:
        out += [f"INSERT INTO {table} VALUES {r};" for r in rows]
    out.append("UNLOCK TABLES;")
    return "\n".join(out) + "\n"


def _js_generated(rng, names):
    """Minified JavaScript as a bundler writes it: short names, no blanks, one line."""
    parts = []
    for _ in range(rng.randint(5, 120)):
        a, b, c = (rng.choice("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_$") + rng.choice(["", "", str(rng.randint(0, 9)), "e"])
                   for _ in range(3))
        name = rng.choice(names)
        parts.append(rng.choice([
            f"function {a}({b},{c}){{return {b}.{name}({c})||null}}",
            f"var {a}={b}.{name}||{{}};",
            f"{a}.prototype.{name}=function({b}){{this.{c}={b};return this}};",
            f"if(!{a}){{throw new Error(\"{name}\")}}",
            f"for(var {b}=0;{b}<{a}.length;{b}++){c}.push({a}[{b}]);",
            f"const {a}=({b},{c})=>{b}!=={c}?{b}:{c}+{rng.randint(0, 999)};",
            f"{a}.exports={{{name}:{b},{rng.choice(names)}:{c}}};",
            f"return\"{name}\"===typeof {a}?{a}:[{b},{c}].map(function({a}){{return {a}*{rng.randint(2, 64)}}})",
        ]))
    return "!function(){\"use strict\";" + "".join(parts) + "}();"


def _scss(rng):
    """SCSS or LESS with variables, nesting, mixins and comments."""
    less = rng.random() < 0.5
    var = "@" if less else "$"
    out = [f"// {rng.choice(['Variables', 'Theme', 'Buttons', 'Layout'])}"]
    names = ["primary", "secondary", "gutter", "radius", "font-stack", "shadow", "breakpoint-md"]
    for n in rng.sample(names, rng.randint(2, 6)):
        out.append(f"{var}{n}: {rng.choice(['#' + format(rng.randrange(16**6), '06x'), str(rng.randint(1, 48)) + 'px', 'Helvetica, Arial, sans-serif', '0 1px 3px rgba(0,0,0,.2)'])};")
    out.append("")
    for _ in range(rng.randint(3, 25)):
        sel = rng.choice([".btn", ".nav", ".card", "#header", ".list-item", "a", "ul li", ".modal-dialog", ".form-group"])
        body = []
        for _ in range(rng.randint(1, 5)):
            body.append(f"  {rng.choice(['color', 'padding', 'margin', 'border-radius', 'font-family', 'box-shadow'])}: "
                        f"{rng.choice([var + rng.choice(names), str(rng.randint(0, 30)) + 'px', 'darken(' + var + 'primary, 10%)', 'inherit'])};")
        if rng.random() < 0.6:
            body += [f"  &:{rng.choice(['hover', 'focus', 'active'])} {{", f"    color: {var}{rng.choice(names)};", "  }"]
        if rng.random() < 0.3:
            body.append(f"  .{rng.choice(['icon', 'label', 'title'])} {{ display: {rng.choice(['none', 'block', 'flex'])}; }}")
        if not less and rng.random() < 0.3:
            body.insert(0, f"  @include {rng.choice(['clearfix', 'transition(all .2s)', 'media(md)'])};")
        out += [f"{sel} {{"] + body + ["}", ""]
    return "\n".join(out)


def round_five_kinds(rng):
    """Thai in TIS-620, cp874 and UTF-8; GB18030 with emoji, rare ideographs and
    symbols; UTF-32 in both byte orders with and without a byte-order mark;
    minified JavaScript made by a generator; SCSS/LESS; word lists in more
    encodings with CRLF line ends; tables of words and numbers parted by
    semicolons or pipes; SQL dumps; base64 of texts on one line; GB18030 text
    in scripts other than Chinese (Thai, Arabic, Hebrew, Korean, ...), nearly
    all of it four-byte sequences."""
    sizes = lambda: int(rng.choice([100, 200, 400, 800, 1500, 3000]) * rng.uniform(0.8, 1.25))
    for codec, kind in (("utf-8", "Thai, UTF-8"), ("tis-620", "Thai, TIS-620"), ("cp874", "Thai, cp874")):
        for i in range(PER_KIND):
            _, text = text_sample(rng, ["th"], sizes())
            if text:
                if codec == "cp874" and i % 2:
                    text = text.replace('"', "\u201c", 1).replace('"', "\u201d", 1)
                yield kind, text.encode(codec, errors="ignore"), "th"
    rare = [chr(c) for c in list(range(0x3400, 0x3500, 7)) + list(range(0x20000, 0x20100, 5))]
    emoji = ["\U0001F600", "\U0001F44D", "\U0001F389", "\u2705", "\u2b50", "\U0001F4A1", "\u2764"]
    symbols = ["\u2022", "\u25cf", "\u2192", "\u2605", "\u00a9", "\u2122", "\u20ac", "\u00b0", "\u2713"]
    made = 0
    for _ in range(PER_KIND * 4):
        if made >= PER_KIND * 2:
            break
        _, text = text_sample(rng, ["zh_CN", "zh_TW"], sizes())
        if not text:
            continue
        chars = list(text)
        pool = [rare, emoji, symbols][made % 3]
        for _ in range(max(1, len(chars) // rng.randint(8, 40))):
            chars.insert(rng.randrange(len(chars) + 1), rng.choice(pool))
        data = "".join(chars).encode("gb18030")
        made += 1
        yield "GB18030, emoji, rare ideographs, symbols", data, ["rare", "emoji", "symbols"][made % 3]
    for endian in ("le", "be"):
        for bom in (False, True):
            for i in range(PER_KIND // 2):
                _, text = text_sample(rng, rng.choice([["ru"], ["de", "fr"], ["zh_CN"], ["ja"], ["el"], ["th"]]), sizes() // 3)
                if text:
                    yield (f"UTF-32{endian.upper()} {'with' if bom else 'without'} BOM",
                           (("\ufeff" if bom else "") + text).encode("utf-32-" + endian), "")
    names = [w for w in _words(rng, ["de", "fr", "es", "it"], 2000) if w.isascii()]
    for i in range(PER_KIND):
        yield "minified JavaScript (generated)", _js_generated(rng, names).encode(), "generated"
    for i in range(PER_KIND):
        yield "SCSS/LESS", _scss(rng).encode(), "generated"
    encodings = [("utf-8", ["ru", "uk"]), ("koi8-r", ["ru"]), ("cp1250", ["pl", "cs"]), ("iso-8859-7", ["el"]),
                 ("gbk", ["zh_CN"]), ("shift_jis", ["ja"]), ("euc-kr", ["ko"]), ("tis-620", ["th"]), ("utf-8", ["zh_CN", "ja"]),
                 ("cp1252", ["de", "fr", "es"]), ("utf-8", ["tr", "vi", "pl"]), ("ascii", ["en@quot", "de", "fr"])]
    for i in range(PER_KIND * 2):
        codec, langs = encodings[i % len(encodings)]
        ws = _words(rng, langs, 4000)
        ws = [w for w in ws if w.encode(codec, errors="ignore").decode(codec) == w]
        ws = ws[:rng.randint(20, 800)]
        if i % 3:
            ws.sort(key=str.lower)
        end = "\r\n" if i % 2 else "\n"
        data = end.join(ws).encode(codec, errors="ignore") + end.encode()
        if len(ws) >= 5:
            yield "word list, more encodings, CRLF", data, f"{codec} {langs[0]} {end!r}"
    paths = usr_paths(rng, 2000)
    words = _words(rng, ["de", "fr", "es", "ru", "pl"], 3000)
    ascii_words = [w for w in words if w.isascii()]
    for i in range(PER_KIND * 2):
        sep = ";" if i % 2 else "|"
        pool = words if i % 4 < 2 else ascii_words
        lines = [sep.join(["name", "city", "count", "date", "amount"][:3 + i % 3])] if i % 3 else []
        base = int(time.time()) - rng.randrange(10**8)
        for k in range(rng.randint(4, 150)):
            cells = [rng.choice(pool).title() + " " + rng.choice(pool), rng.choice(pool), str(rng.randint(0, 99999)),
                     time.strftime("%d.%m.%Y" if sep == ";" else "%Y-%m-%d", time.gmtime(base + k * 86400)),
                     f"{rng.uniform(0, 9999):.2f}".replace(".", "," if sep == ";" else ".")]
            lines.append(sep.join(cells[:3 + i % 3]))
        end = "\r\n" if i % 5 == 0 else "\n"
        yield "table of words, semicolons or pipes", (end.join(lines) + end).encode(), f"{sep!r}"
    for i in range(PER_KIND):
        yield "SQL dump", _sql_dump(rng, words if i % 2 else ascii_words, paths).encode("utf-8"), "generated"
    texts = [p for p in _find(("copyright", ".txt", ".html", ".json", ".py", ".xml"), 256)]
    for i in range(PER_KIND):
        p = rng.choice(texts)
        raw = open(p, "rb").read(rng.randint(30, 3000))
        yield "base64 of text, one line", base64.b64encode(raw) + (b"\n" if i % 2 else b""), p
    # GB18030 writes every script GBK lacks in four-byte sequences.
    for i in range(PER_KIND * 2):
        lang = ["th", "ar", "he", "ko", "vi", "el", "ru", "hi"][i % 8]
        _, text = text_sample(rng, [lang], sizes())
        if text:
            yield "GB18030, other scripts", text.encode("gb18030"), lang


def audio_kinds(rng, scratch):
    """MP3 with and without ID3 (lame), Ogg/FLAC/WAV (sox), from synthesised sound."""
    if not (shutil.which("sox") and shutil.which("lame")):
        print("no sox or lame: the corpus has no audio", file=sys.stderr)
        return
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
               older.system_files(rng), older.made_files(rng, scratch),
               structured_kinds(rng), mixed_kinds(rng), short_kinds(rng), raw_deflate_kinds(rng), user_kinds(rng), round_five_kinds(rng)]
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
    whole = [s for s in out if s[0] not in ("compressed, first bytes cut", "raw deflate (no header)")]
    for i in range(PER_KIND * 4):
        kind, data, origin, half = rng.choice(whole)
        n = rng.randint(1, 128)
        out.append(("prefix of 1-128 bytes", data[:n], f"{kind}: {n} bytes", half))
    # Prefixes of 33-128 bytes apart: long enough that an answer may be confident.
    for i in range(PER_KIND * 4):
        kind, data, origin, half = rng.choice(whole)
        n = rng.randint(33, 128)
        if len(data) >= n:
            out.append(("prefix of 33-128 bytes", data[:n], f"{kind}: {n} bytes", half))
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
