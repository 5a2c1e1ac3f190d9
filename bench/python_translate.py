#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a user might write instead: read the whole file, bytes.translate, write it."""
import sys

key = int(sys.argv[1], 16) & 0xFF
table = bytes(b ^ key for b in range(256))
with open(sys.argv[2], "rb") as source:
    data = source.read()
with open(sys.argv[3], "wb") as output:
    output.write(data.translate(table))
