// SPDX-License-Identifier: MIT
// Whether the bytes of a prefix, XOR-ed with a key, are well-formed text in
// one of the multi-byte encodings the key guess knows. The key is applied on
// the fly so that no copy is made per key. A sequence cut by the prefix's end
// counts as well-formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rules/text_rule.h"

namespace decoding {

// kGbk covers GB18030, whose four-byte sequences extend it.
enum class MultiByteEncoding { kUtf8, kGbk, kBig5, kShiftJis, kEuc };

// True when prefix ^ key is well-formed in encoding.
bool IsWellFormed(std::span<const std::uint8_t> prefix, std::uint8_t key, MultiByteEncoding encoding);

// A quick necessary condition for UTF-8 from the byte counts alone: no byte
// that UTF-8 never uses, and as many continuation bytes as the lead bytes
// announce (up to three fewer, for a sequence cut at the end).
bool MayBeUtf8(const ByteCounts& counts, std::uint8_t key);

// True when prefix ^ key reads as UTF-16 text without a byte-order mark:
// units that are not controls, three in four of them in four 256-character
// blocks (the CJK ideographs and the Hangul syllables count as one block each),
// with separators (one unit in 25), and with varied low bytes (which tells the byte order).
bool LooksLikeUtf16(std::span<const std::uint8_t> prefix, std::uint8_t key, bool littleEndian);

// The frame length of an MPEG audio header whose first byte is FF, from its
// other three bytes, or 0 when they are not a valid header.
std::size_t MpegFrameLength(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

}  // namespace decoding
