#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The man page and --help say the same: the synopsis lines are the usage
lines, and the OPTIONS items are the options --help lists, in the same order
and spelt the same.
   man_help_test.py PROGRAM MAN_PAGE"""
import re
import shlex
import subprocess
import sys

ALTERNATING = {"BI", "BR", "IB", "IR", "RB", "RI"}


def roff_text(line):
    """The text one line of man(7) source shows, fonts dropped."""
    line = re.sub(r"\\f[BIRP]", "", line).replace(r"\-", "-").replace(r"\&", "")
    if not line.startswith("."):
        return line.strip()
    macro, _, rest = line[1:].partition(" ")
    args = shlex.split(rest)
    return "".join(args) if macro in ALTERNATING else " ".join(args)


def sections(source):
    """{section name: its source lines}."""
    result, name = {}, None
    for line in source.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            result[name] = []
        elif name:
            result[name].append(line)
    return result


def man_synopsis(lines):
    """The synopsis, one string per .br-separated line."""
    out, words = [], []
    for line in lines + [".br"]:
        if line.strip() == ".br":
            if words:
                out.append(" ".join(words))
            words = []
        else:
            words.append(roff_text(line))
    return out


def man_options(lines):
    """The tag of every .TP item."""
    return [roff_text(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line.strip() == ".TP"]


def help_parts(text):
    """(usage lines, option column) of --help's output."""
    usage, options, in_usage = [], [], True
    for line in text.splitlines():
        if in_usage:
            if not line.strip():
                in_usage = False
                continue
            usage.append(" ".join(line.replace("Usage:", "", 1).split()))
        else:
            match = re.match(r"^  (\S.*?)(?:\s{2,}|$)", line)
            if match:
                options.append(match.group(1))
    return usage, options


def main():
    program, page = sys.argv[1], sys.argv[2]
    help_text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout
    with open(page, encoding="utf-8") as f:
        man = sections(f.read())
    usage, help_options = help_parts(help_text)
    failures = []
    synopsis = man_synopsis(man["SYNOPSIS"])
    if synopsis != usage:
        failures.append(f"synopsis {synopsis} but --help's usage {usage}")
    options = man_options(man["OPTIONS"])
    if options != help_options:
        failures.append(f"OPTIONS items {options} but --help lists {help_options}")
    for failure in failures:
        print(f"FAIL: {page}: {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"{page}: synopsis and {len(options)} options as --help gives them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
