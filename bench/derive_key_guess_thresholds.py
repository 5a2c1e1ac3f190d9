#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Derives the key guess's confidence thresholds from the deriving half of the
corpus (a --dump of bench/key_guess_corpus.py) and prints them with the
evidence behind each.

For answers from the text models and from the byte statistics, the guess
reports its best key's lead over the next (text: nats; statistics: nats per
square root of a byte) and the prefix's length. "Wrong" below means a wrong
first key or any answer on a random file. On the deriving half:
  text, high:   from the shortest length (16, 32, 64, 128 or 256 bytes) with
                at most one wrong answer in 1,000 at or above it, and a lead of
                twice the largest lead of any wrong answer at any length;
  text, medium: from the shortest length at or above which at most 1 % of the
                answers are wrong, and a lead of one and a half times the
                largest lead of a wrong answer at or above that length;
  statistics:   never high, nor medium where some key read as clean text
                (left out); medium from 64 bytes (below, a few bytes lead by
                chance) and a lead of twice the largest lead of a wrong answer
                at or above it.
Signature answers keep their rule (one key: high; several: medium). Text
answers without a lead (an encoding's alphabet read under several keys, which
are scored alike) are low whatever the thresholds and are left out.

Usage: python3 bench/derive_key_guess_thresholds.py DUMP.jsonl
"""
import json
import math
import sys


def load(path):
    cases = []
    with open(path) as f:
        for line in f:
            c = json.loads(line)
            if c["half"] != 0 or not c["evidence"]:
                continue
            tier, margin, mean_log, n = c["evidence"][:4]
            c["tier"], c["margin"], c["n"] = int(tier), float(margin), int(n)
            c["rival"] = len(c["evidence"]) > 4 and c["evidence"][4] == "1"
            c["right"] = c["kind"] != "random" and c["keys"][0] == c["key"]
            cases.append(c)
    return cases


LENGTHS = (16, 32, 64, 128, 256)


def wrong(c):
    return c["kind"] == "random" or not c["right"]


def largest_wrong_lead(sel):
    leads = [c["margin"] for c in sel if wrong(c)]
    return max(leads) if leads else 0.0


def report(sel, label, n_min, lead):
    above = [c for c in sel if c["n"] >= n_min and c["margin"] >= lead]
    print(f"    {label} (from {n_min} bytes, lead {lead:.2f}): {sum(not wrong(c) for c in above)} right, "
          f"{sum(wrong(c) and c['kind'] != 'random' for c in above)} wrong, "
          f"{sum(c['kind'] == 'random' for c in above)} random")


def derive_text(cases):
    # Answers without a lead (readings that fit an encoding's alphabet under
    # several keys, scored alike) are low under any threshold.
    sel = [c for c in cases if c["tier"] == 1 and c["margin"] > 0]
    print(f"Text answers: {sum(c['kind'] != 'random' for c in sel)} files, {sum(c['kind'] == 'random' for c in sel)} random")
    # The goal for high is 99.9 % right: where answers are wrong at every
    # length, at most one in 1,000 at and above it (the lead rule does the rest).
    n_high = next((L for L in LENGTHS if sum(wrong(c) for c in sel if c["n"] >= L) * 1000 <= len([c for c in sel if c["n"] >= L])),
                  LENGTHS[-1])
    high = 2 * largest_wrong_lead(sel)
    n_medium = next(L for L in LENGTHS if sum(wrong(c) for c in sel if c["n"] >= L) * 100 <= len([c for c in sel if c["n"] >= L]))
    medium = 1.5 * largest_wrong_lead([c for c in sel if c["n"] >= n_medium])
    for L in (1,) + LENGTHS:
        part = [c for c in sel if c["n"] >= L]
        print(f"  from {L} bytes: {len(part)} answers, {sum(wrong(c) for c in part)} wrong, largest wrong lead "
              f"{largest_wrong_lead(part):.2f}")
    report(sel, "high", n_high, high)
    report(sel, "medium", n_medium, medium)
    return n_high, high, n_medium, medium


def derive_statistics(cases):
    # Answers where some key read as clean text are low under any threshold.
    sel = [c for c in cases if c["tier"] == 2 and not c["rival"]]
    print(f"Byte-statistics answers: {sum(c['kind'] != 'random' for c in sel)} files, {sum(c['kind'] == 'random' for c in sel)} random")
    n_medium = 64
    medium = 2 * largest_wrong_lead([c for c in sel if c["n"] >= n_medium])
    report(sel, "medium", n_medium, medium)
    return n_medium, medium


def main():
    cases = load(sys.argv[1])
    n_high, high, n_medium, medium = derive_text(cases)
    s_n, s_medium = derive_statistics(cases)
    print("\nThresholds:")
    print(f"  text: high from {n_high} bytes and a lead of {high:.1f} nats; medium from {n_medium} bytes and {medium:.1f} nats")
    print(f"  statistics: medium from {s_n} bytes and a lead of {s_medium:.2f} sqrt(n) nats")


if __name__ == "__main__":
    sys.exit(main())
