// SPDX-License-Identifier: MIT
#include "rules/key_guess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "rules/file_signatures.h"
#include "rules/key_guess_detail.h"
#include "rules/key_guess_models.h"
#include "rules/key_guess_text_models.h"
#include "rules/key_rules.h"
#include "rules/text_encodings.h"
#include "rules/text_rule.h"

namespace decoding {

namespace {

using detail::TextEncoding;
using detail::kTextModels;

// Thresholds. The confidence ones come from bench/derive_key_guess_thresholds.py
// on the deriving half of the benchmark's corpus (bench/key_guess_corpus.py);
// docs/key-guess.md has the rule and the figures.
//
// A text candidate must read like text: mean log-likelihood per byte under its
// best text model (the corpus's right readings: -2.5 to -5.5).
constexpr double kTextMinMeanLog = -6.0;
// A text answer is high from 128 bytes when it leads the next key by 244.5
// nats, twice the largest lead of a wrong answer (620 bytes of Arabic in
// GB18030, read as 8-bit text under a wrong key); from 128 bytes 3 answers of
// 3,879 were wrong, fewer than one in 1,000. Medium from 64 bytes (at most
// 1 % wrong from there) and 183.3 nats, one and a half times that lead.
constexpr double kTextHighMargin = 244.5;
constexpr double kTextMediumMargin = 183.3;
constexpr std::size_t kMinBytesForHigh = 128;
constexpr std::size_t kMinBytesForMedium = 64;
// The blanks rule of the text models applies from this many bytes on; the
// general ASCII model's share, in thousandths, for readings with high bytes.
constexpr std::size_t kMinBytesForSeparatorRule = 48;
// From this many bytes a double-byte reading (GBK, Big5, Shift-JIS, EUC) has
// a blank, tab or line end per 1,000 bytes.
constexpr std::size_t kMinBytesForDoubleByteSeparators = 256;
constexpr unsigned kAsciiMinSeparatorsPerMille = 30;
// The byte-statistics ranking is medium, never high, from 64 bytes when the
// best key leads the next by 4.47 sqrt(n) nats, twice the largest lead of a
// wrong answer or a random file from 64 bytes on.
constexpr double kBinaryMarginPerRootByte = 4.47;
constexpr std::size_t kMinBytesForStatistics = 64;
// MPEG audio frames count as a signature when this many follow each other
// and the chain reaches the end of the prefix.
constexpr int kMpegFramesInChain = 3;
constexpr std::uint64_t kMpegMinControlPerMille = 20;

// A reading made only of base64's, base32's or hex digits' alphabet (with
// line ends) under one key alone is that key's, from this many bytes: a
// wrong key maps a text's 20 or more distinct bytes into a quarter of the
// byte values with a chance far below 2^-32. Shorter, UTF-16 text (its
// distinct bytes few and side by side, which XOR keeps together) fits base64
// under one key: 41 bytes of Cyrillic read "w0wEwFsSwCw2...".
constexpr std::size_t kMinBytesForAlphabet = 64;
// Readings that fit an alphabet under several keys are text readings scored
// this many nats per byte, a middling text's.
constexpr double kAlphabetScorePerByte = -4.5;
// JSON, read from its first byte on: from this many bytes, with this many
// strings, numbers and literals (nested 16 deep at most), well-formed up to the prefix's end.
constexpr std::size_t kMinBytesForJson = 32;
constexpr int kMinJsonTokens = 8;
constexpr std::size_t kMaxJsonDepth = 16;
// A table (lines with the same number of one separator each, three lines at
// least, nine in ten alike) has its line ends and separators where its
// structure puts them; each is credited this many nats, about what the text
// models charge for one.
constexpr double kTableSymbolNats = 3.0;
constexpr std::size_t kMinTableLines = 3;

constexpr double kNone = -std::numeric_limits<double>::infinity();

enum Tier { kSignatureTier = 0, kTextTier = 1, kStatisticsTier = 2 };

// Every key's reading under the text rule.
using Readings = std::array<TextReading, 256>;

const FileSignature kMpegFrames{0, "\xFF", "MPEG audio (MP3 frames)", nullptr};
const FileSignature kHexDigits{0, "0", "hex digits (text)", nullptr};
const FileSignature kBase32{0, "A", "base32 text", nullptr};
const FileSignature kBase64{0, "A", "base64 text", nullptr};
const FileSignature kJson{0, "{", "JSON text", nullptr};
const FileSignature kUtf32Le{0, "\xFF\xFE", "UTF-32LE text", nullptr};
const FileSignature kUtf32Be{0, "\xFE\xFF", "UTF-32BE text", nullptr};

struct KeyEvidence {
  const FileSignature* signature = nullptr;
  bool text = false;
  std::string_view textKind;
  double textScore = kNone;  // log-likelihood under the reading's best model
  double binaryScore = 0;

  Tier tier() const { return signature ? kSignatureTier : text ? kTextTier : kStatisticsTier; }
};

std::vector<std::uint8_t> Decoded(std::span<const std::uint8_t> prefix, std::uint8_t key) {
  std::vector<std::uint8_t> out(prefix.begin(), prefix.end());
  XorBytes(out, key);
  return out;
}

// The first signature in table order that matches with this key, checked on the decoded prefix.
void FindSignatures(std::span<const std::uint8_t> prefix, std::array<KeyEvidence, 256>& evidence) {
  for (const FileSignature& sig : FileSignatures()) {
    if (!HoldsAt(prefix.size(), sig.offset, sig.bytes.size())) continue;
    // The signature's first byte fixes the only key under which it can match.
    const auto key = static_cast<std::uint8_t>(prefix[sig.offset] ^ static_cast<std::uint8_t>(sig.bytes[0]));
    KeyEvidence& e = evidence[key];
    if (e.signature) continue;
    bool match = true;
    for (std::size_t i = 1; i < sig.bytes.size() && match; ++i)
      match = (prefix[sig.offset + i] ^ key) == static_cast<std::uint8_t>(sig.bytes[i]);
    if (match && sig.check) match = sig.check(Decoded(prefix, key));
    if (match) e.signature = &sig;
  }
}

// MPEG audio without a tag: a frame header wherever the first FF byte lies,
// and the next headers where each frame's length puts them, all of the same
// version, layer and sampling rate. The FF fixes the key at each offset.
void FindMpegFrames(std::span<const std::uint8_t> prefix, const Readings& readings,
                    std::array<KeyEvidence, 256>& evidence) {
  const std::size_t n = prefix.size();
  // Compressed sound holds control bytes and zeros like random data; text
  // read under the one key that turns its line starts into frame headers
  // has next to none.
  std::array<bool, 256> checked{};
  for (unsigned key = 0; key < 256; ++key) {
    const TextReading& reading = readings[key];
    checked[key] = AtMostPerMille(reading.control, n, kMpegMinControlPerMille);
  }
  for (std::size_t at = 0; at + 4 <= n; ++at) {
    const auto key = static_cast<std::uint8_t>(prefix[at] ^ 0xFF);
    if (evidence[key].signature || checked[key]) continue;
    const auto header = [&](std::size_t i) {
      return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(prefix[i + 1] ^ key),
                                         static_cast<std::uint8_t>(prefix[i + 2] ^ key),
                                         static_cast<std::uint8_t>(prefix[i + 3] ^ key)};
    };
    const auto first = header(at);
    std::size_t length = MpegFrameLength(first[0], first[1], first[2]);
    if (length == 0) continue;
    int frames = 1;
    std::size_t next = at + length;
    bool broken = false;
    while (HoldsAt(n, next, 4)) {
      const auto h = header(next);
      if ((prefix[next] ^ key) != 0xFF || (h[0] & 0xFE) != (first[0] & 0xFE) || (h[1] & 0x0C) != (first[1] & 0x0C))
        broken = true;
      if (!broken) length = MpegFrameLength(h[0], h[1], h[2]);
      if (broken || length == 0) {
        broken = true;
        break;
      }
      ++frames;
      next += length;
    }
    // Every frame that the prefix holds, to its end: structured text (tables,
    // logs) chains a few headers by chance under some key.
    if (!broken && frames >= kMpegFramesInChain) evidence[key].signature = &kMpegFrames;
    checked[key] = true;
  }
}

// The alphabets of text that encodes bytes, narrowest first, each with the
// line ends that wrap it.
struct Alphabet {
  const FileSignature* signature;
  std::array<bool, 256> member;
};
constexpr Alphabet MakeAlphabet(const FileSignature* signature, std::string_view extra, bool letters, bool lower,
                                bool digits) {
  Alphabet a{signature, {}};
  a.member['\n'] = a.member['\r'] = true;
  for (const char ch : extra) a.member[static_cast<std::uint8_t>(ch)] = true;
  for (unsigned c = 'A'; c <= 'Z' && letters; ++c) a.member[c] = true;
  for (unsigned c = 'a'; c <= 'z' && lower; ++c) a.member[c] = true;
  for (unsigned c = '0'; c <= '9' && digits; ++c) a.member[c] = true;
  return a;
}
const std::array<Alphabet, 3>& EncodingAlphabets() {
  static const std::array<Alphabet, 3> alphabets = {
      MakeAlphabet(&kHexDigits, "abcdefABCDEF", false, false, true),
      MakeAlphabet(&kBase32, "234567=", true, false, false),
      MakeAlphabet(&kBase64, "+/=", true, true, true),
  };
  return alphabets;
}

// Whether prefix ^ key is laid out as encoded text: padding ('=') only at
// its end, and when wrapped, lines of one length (the last one shorter),
// ended by line feeds or carriage return and line feed. A carriage return
// alone ends no line: under the key 0x07 off, a word list's line feeds read
// as carriage returns and its words as one long line of letters.
bool EncodedLayout(std::span<const std::uint8_t> prefix, std::uint8_t key) {
  bool padded = false;
  std::size_t width = 0;       // the first line's length
  std::size_t length = 0;      // the current line's
  bool shorter = false;        // a complete line shorter than the first was seen
  bool first = true;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(prefix[i] ^ key);
    if (b == '\r') {
      if (i + 1 < prefix.size() && (prefix[i + 1] ^ key) != '\n') return false;
      continue;
    }
    if (b == '\n') {
      if (length == 0) continue;  // blank lines at the end
      if (first) {
        width = length;
        first = false;
      } else if (shorter || length > width) {
        return false;
      } else if (length < width) {
        shorter = true;
      }
      length = 0;
      continue;
    }
    if (b == '=') {
      padded = true;
    } else if (padded) {
      return false;
    }
    ++length;
  }
  return first || length == 0 || (!shorter && length <= width);
}

// Base64, base32 and hex strings: every byte of the reading in the alphabet
// (the narrowest the reading fits). One key alone with such a reading, laid
// out as encoded text and with varied symbols (a table of digits, tabs and
// line ends reads as eleven letters under some key), is a signature.
// Otherwise such readings are text readings scored alike (no lead), in the
// order of their encoded zeros ('0' or 'A'), which binary data is rich in.
void FindEncodingAlphabets(std::span<const std::uint8_t> prefix, const std::vector<unsigned>& present,
                           std::array<KeyEvidence, 256>& evidence) {
  const std::size_t n = prefix.size();
  if (n < 16) return;
  std::vector<std::pair<std::uint8_t, const Alphabet*>> fits;
  for (unsigned key = 0; key < 256; ++key) {
    for (const Alphabet& alphabet : EncodingAlphabets()) {
      const bool all = std::all_of(present.begin(), present.end(), [&](unsigned v) { return alphabet.member[v ^ key]; });
      if (all) {
        if (EncodedLayout(prefix, static_cast<std::uint8_t>(key))) fits.emplace_back(static_cast<std::uint8_t>(key), &alphabet);
        break;
      }
    }
  }
  if (fits.empty()) return;
  if (fits.size() == 1 && n >= kMinBytesForAlphabet) {
    const auto [key, alphabet] = fits.front();
    std::size_t symbols = 0;
    for (const unsigned v : present) symbols += (v ^ key) != '\n' && (v ^ key) != '\r' && (v ^ key) != '=';
    const auto members = static_cast<std::size_t>(std::count(alphabet->member.begin(), alphabet->member.end(), true));
    // The distinct symbols that a wrong key lands in the alphabet by a chance
    // below 2^-32: 16 for base64, 11 for base32, 8 for hex digits (UTF-16
    // text has few distinct bytes, which fit base64 under some key).
    const double bitsPerSymbol = std::log2(256.0 / static_cast<double>(members));
    const auto distinct = static_cast<std::size_t>(std::ceil(32.0 / bitsPerSymbol));
    if (symbols * 4 >= std::min(members * 2, n) && symbols >= distinct && !evidence[key].signature) {
      evidence[key].signature = alphabet->signature;
      return;
    }
  }
  for (const auto& [key, alphabet] : fits) {
    KeyEvidence& e = evidence[key];
    if (e.signature) continue;
    const std::uint8_t zero = alphabet->signature == &kHexDigits ? '0' : 'A';
    std::size_t zeros = 0;
    for (const std::uint8_t b : prefix) zeros += (b ^ key) == zero;
    e.text = true;
    e.textKind = alphabet->signature->what;
    e.textScore = kAlphabetScorePerByte * static_cast<double>(n) + 1e-6 * static_cast<double>(zeros);
  }
}

// UTF-32 text, with or without a byte-order mark: every unit's high byte
// is zero, which names the key, and its next byte at most 0x10; under that
// key the units read as UTF-16 text would (no controls, a few blocks,
// separators). Under any other key the zeros are a byte that repeats every
// four bytes, which the text readings take for a letter.
constexpr std::size_t kMinUtf32Units = 8;

void FindUtf32(std::span<const std::uint8_t> prefix, std::array<KeyEvidence, 256>& evidence) {
  const std::size_t units = prefix.size() / 4;
  if (units < kMinUtf32Units) return;
  for (const bool littleEndian : {true, false}) {
    const std::size_t top = littleEndian ? 3 : 0;
    const std::size_t next = littleEndian ? 2 : 1;
    const std::uint8_t key = prefix[top];
    bool fits = true;
    std::vector<std::uint8_t> utf16;
    utf16.reserve(units * 2);
    for (std::size_t i = 0; i < units && fits; ++i) {
      const std::uint8_t* u = &prefix[4 * i];
      fits = u[top] == key && (u[next] ^ key) <= 0x10;
      // Characters past the basic plane (emoji) stand in as a letter of it.
      const bool basic = (u[next] ^ key) == 0;
      const auto low = static_cast<std::uint8_t>(littleEndian ? u[0] ^ key : u[3] ^ key);
      const auto high = static_cast<std::uint8_t>(basic ? (littleEndian ? u[1] ^ key : u[2] ^ key) : 0x4E);
      utf16.push_back(low);
      utf16.push_back(high);
    }
    // A byte-order mark first is a character like the others.
    if (!fits || !LooksLikeUtf16(utf16, 0, true) || evidence[key].signature) continue;
    evidence[key].signature = littleEndian ? &kUtf32Le : &kUtf32Be;
  }
}

// Whether prefix ^ key is JSON up to the prefix's end (where it may stop
// anywhere): an object or array first, strings without control bytes,
// numbers, literals and punctuation where the grammar allows them.
bool IsJsonPrefix(std::span<const std::uint8_t> prefix, std::uint8_t key) {
  const std::size_t n = prefix.size();
  std::size_t i = 0;
  const auto at = [&](std::size_t j) { return static_cast<std::uint8_t>(prefix[j] ^ key); };
  const auto blank = [](std::uint8_t b) { return b == ' ' || b == '\n' || b == '\r' || b == '\t'; };
  while (i < n && blank(at(i))) ++i;
  if (i == n || (at(i) != '{' && at(i) != '[')) return false;
  std::vector<char> open;   // the containers, innermost last
  bool wantValue = true;    // a value (or a closing bracket) comes next
  bool wantKey = false;     // in an object, a key string comes next
  int tokens = 0;  // strings, numbers and literals
  while (i < n) {
    const std::uint8_t b = at(i);
    if (blank(b)) {
      ++i;
      continue;
    }
    if (b == '"') {
      ++tokens;
      if (!wantValue && !wantKey) return false;
      for (++i; i < n && at(i) != '"'; ++i) {
        if (at(i) < 0x20 || at(i) == 0x7F) return false;
        if (at(i) == '\\') ++i;
      }
      if (i >= n) break;
      ++i;
      if (wantKey) {
        while (i < n && blank(at(i))) ++i;
        if (i < n && at(i) != ':') return false;
        ++i;
        wantKey = false;
        wantValue = true;
        continue;
      }
      wantValue = false;
      continue;
    }
    if (b == '{' || b == '[') {
      if (!wantValue || open.size() >= kMaxJsonDepth) return false;
      open.push_back(static_cast<char>(b));
      wantKey = b == '{';
      wantValue = b == '[';
      ++i;
      continue;
    }
    if (b == '}' || b == ']') {
      if (open.empty() || open.back() != (b == '}' ? '{' : '[')) return false;
      open.pop_back();
      wantValue = wantKey = false;
      ++i;
      if (open.empty()) {
        while (i < n && blank(at(i))) ++i;
        return i == n && tokens >= kMinJsonTokens;
      }
      continue;
    }
    if (b == ',') {
      if (wantValue || wantKey || open.empty()) return false;
      wantKey = open.back() == '{';
      wantValue = !wantKey;
      ++i;
      continue;
    }
    if (!wantValue) return false;
    ++tokens;
    if (b == '-' || (b >= '0' && b <= '9')) {
      while (i < n && (std::string_view("0123456789+-.eE").find(static_cast<char>(at(i))) != std::string_view::npos)) ++i;
    } else if (b == 't' || b == 'f' || b == 'n') {
      const std::string_view word = b == 't' ? "true" : b == 'f' ? "false" : "null";
      for (const char ch : word) {
        if (i >= n) break;
        if (at(i) != static_cast<std::uint8_t>(ch)) return false;
        ++i;
      }
    } else {
      return false;
    }
    wantValue = false;
  }
  return tokens >= kMinJsonTokens;
}

void FindJson(std::span<const std::uint8_t> prefix, std::array<KeyEvidence, 256>& evidence) {
  if (prefix.size() < kMinBytesForJson) return;
  // The first byte is a bracket, or white space before one (a line end or
  // blanks before minified JSON, which read as letters under another key).
  for (const std::uint8_t first : {std::uint8_t{'{'}, std::uint8_t{'['}, std::uint8_t{' '}, std::uint8_t{'\n'},
                                   std::uint8_t{'\r'}, std::uint8_t{'\t'}}) {
    const auto key = static_cast<std::uint8_t>(prefix[0] ^ first);
    if (!evidence[key].signature && IsJsonPrefix(prefix, key)) evidence[key].signature = &kJson;
  }
}

// The byte that ends a reading's lines: the line feed, or the carriage return
// where no line feed is (text saved with the old Macintosh's line ends).
std::uint8_t LineEnd(const ByteCounts& counts, std::uint8_t key) {
  return counts['\n' ^ key] == 0 && counts['\r' ^ key] != 0 ? '\r' : '\n';
}

// The table rule's separators: the tab and ASCII punctuation; a table's cells
// may be parted by any of them (comma, semicolon, pipe, colon, slash, ...), and
// a log's time stamps hold dashes and colons in the same places on every line.
constexpr std::array<std::int8_t, 256> TableSeparatorIndex() {
  std::array<std::int8_t, 256> index{};
  for (auto& i : index) i = -1;
  std::int8_t next = 0;
  index['\t'] = next++;
  for (unsigned b = 0x21; b < 0x7F; ++b)
    if (!((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'))) index[b] = next++;
  return index;
}
constexpr std::array<std::int8_t, 256> kTableSeparatorIndex = TableSeparatorIndex();
constexpr std::size_t kTableSeparators = 33;

// The nats credited to a reading with a table's structure: lines (three at
// least) that hold the same number, one at least, of a separator each (nine
// lines in ten alike), each such separator and line end; lineEnds is the
// reading's count of line ends (lineEnd as LineEnd gives it).
double TableStructureNats(std::span<const std::uint8_t> prefix, std::size_t lineEnds, std::uint8_t key,
                          std::uint8_t lineEnd) {
  constexpr std::size_t kCounted = 64;  // lines looked at
  using PerLine = std::array<std::uint8_t, kTableSeparators>;
  std::array<PerLine, kCounted> perLine{};
  PerLine current{};
  std::size_t lines = 0;
  for (const std::uint8_t raw : prefix) {
    const auto b = static_cast<std::uint8_t>(raw ^ key);
    if (b == lineEnd) {
      perLine[lines] = current;
      current = {};
      if (++lines == kCounted) break;
      continue;
    }
    const std::int8_t s = kTableSeparatorIndex[b];
    if (s >= 0 && current[static_cast<std::size_t>(s)] < 255) ++current[static_cast<std::size_t>(s)];
  }
  if (lines < kMinTableLines) return 0;
  double symbols = 0;
  for (std::size_t s = 0; s < kTableSeparators; ++s) {
    // The count of the most lines.
    std::array<std::size_t, 16> tally{};
    for (std::size_t l = 0; l < lines; ++l)
      if (perLine[l][s] < tally.size()) ++tally[perLine[l][s]];
    const auto most = static_cast<std::size_t>(std::max_element(tally.begin() + 1, tally.end()) - tally.begin());
    if (tally[most] * 10 < lines * 9) continue;
    // The line ends once, with the first separator that the lines share.
    symbols += static_cast<double>(tally[most] * (most + (symbols == 0 ? 1 : 0)));
  }
  // Scaled from the lines looked at to the prefix's.
  return kTableSymbolNats * symbols * static_cast<double>(lineEnds) / static_cast<double>(lines);
}

bool IsDoubleByte(TextEncoding encoding) {
  return encoding != TextEncoding::kUtf8 && encoding != TextEncoding::kSingleByte;
}

MultiByteEncoding MultiByteOf(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kGbk:
      return MultiByteEncoding::kGbk;
    case TextEncoding::kBig5:
      return MultiByteEncoding::kBig5;
    case TextEncoding::kShiftJis:
      return MultiByteEncoding::kShiftJis;
    case TextEncoding::kEuc:
      return MultiByteEncoding::kEuc;
    case TextEncoding::kUtf8:
    case TextEncoding::kSingleByte:
      break;
  }
  return MultiByteEncoding::kUtf8;
}

// After the script models: the general ASCII text model, and the same with
// the cases of the letters swapped, for text in capitals (headings), which
// the general model charges like rare bytes.
constexpr std::size_t kAsciiModel = kTextModels.size();
constexpr std::size_t kCapitalsModel = kAsciiModel + 1;
constexpr std::size_t kModels = kTextModels.size() + 2;
// The model of tables of digits.
constexpr std::size_t DigitsModel() {
  for (std::size_t m = 0; m < kTextModels.size(); ++m)
    if (kTextModels[m].what == "text (tables, logs, digits)") return m;
  return kModels;
}
constexpr std::size_t kDigitsModel = DigitsModel();
// The model of GBK, whose reading may hold GB18030's four-byte sequences.
constexpr std::size_t GbkModel() {
  for (std::size_t m = 0; m < kTextModels.size(); ++m)
    if (kTextModels[m].encoding == TextEncoding::kGbk) return m;
  return kModels;
}
constexpr std::size_t kGbkModel = GbkModel();
static_assert(kGbkModel < kTextModels.size());
static_assert(kDigitsModel < kTextModels.size());

// The models transposed, byte by byte, so that one pass over the bytes
// present scores every model at once (the inner loop runs over contiguous
// floats and is vectorised); padded to a multiple of eight.
constexpr std::size_t kModelLanes = (kModels + 7) / 8 * 8;
using ModelRow = std::array<float, kModelLanes>;
constexpr std::array<ModelRow, 256> ModelsByByte() {
  std::array<ModelRow, 256> rows{};
  for (unsigned b = 0; b < 256; ++b)
    for (std::size_t m = 0; m < kModels; ++m)
      rows[b][m] = m < kTextModels.size() ? kTextModels[m].log[b]
                   : m == kAsciiModel      ? detail::kTextByteLog[b]
                   : (b | 0x20) >= 'a' && (b | 0x20) <= 'z' ? detail::kTextByteLog[b ^ 0x20]
                                                             : detail::kTextByteLog[b];
  return rows;
}
constexpr std::array<ModelRow, 256> kModelsByByte = ModelsByByte();

// Code and style sheets without blanks (minified JavaScript, CSS, JSON):
// under their key the brackets pair up, (), [] and {} each closing the last
// one opened, where under another key the bytes that read as brackets come
// from anywhere. The pairs closed, or 0 when the reading's brackets are too
// few (one pair per 64 bytes, four at least) or too often out of order (one
// in 16: brackets in strings and regular expressions). The counts rule out
// nearly every key before the reading is walked.
std::size_t BracketPairs(std::span<const std::uint8_t> prefix, const ByteCounts& counts, std::uint8_t key) {
  static constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 3> kPairs{{{'(', ')'}, {'[', ']'}, {'{', '}'}}};
  std::size_t closes = 0;
  for (const auto& [open, close] : kPairs) {
    const std::size_t o = counts[open ^ key];
    const std::size_t c = counts[close ^ key];
    // A prefix cuts the text where a few brackets are open.
    if (c > o || o - c > kMaxJsonDepth) return 0;
    closes += c;
  }
  if (closes < 4 || closes * 64 < prefix.size()) return 0;
  std::array<std::uint8_t, 64> open{};
  std::size_t depth = 0;
  std::size_t pairs = 0;
  std::size_t disorder = 0;
  for (const std::uint8_t raw : prefix) {
    const auto b = static_cast<std::uint8_t>(raw ^ key);
    if (b == '(' || b == '[' || b == '{') {
      if (depth < open.size()) open[depth] = b;
      ++depth;
    } else if (b == ')' || b == ']' || b == '}') {
      const std::uint8_t opener = b == ')' ? '(' : b == ']' ? '[' : '{';
      if (depth > 0 && depth <= open.size() && open[depth - 1] == opener) {
        --depth;
        ++pairs;
      } else {
        ++disorder;
        if (depth > 0) --depth;
      }
    }
  }
  return pairs >= 4 && disorder * 16 <= pairs ? pairs : 0;
}

// Letters in runs this long or longer are charged this much each: words are
// shorter, and a reading of lower-case letters without a blank is what a log
// of digits, commas and colons reads as under the key that turns its digits
// into letters (and one letter into a line end).
constexpr std::size_t kLongRun = 25;
constexpr double kLongRunLetterNats = 1.0;

double LongRunNats(std::span<const std::uint8_t> prefix, std::uint8_t key) {
  std::size_t run = 0;
  std::size_t charged = 0;
  for (const std::uint8_t raw : prefix) {
    const auto b = static_cast<std::uint8_t>((raw ^ key) | 0x20);
    if (b >= 'a' && b <= 'z') {
      if (++run == kLongRun) charged += kLongRun;
      else if (run > kLongRun) ++charged;
    } else {
      run = 0;
    }
  }
  return kLongRunLetterNats * static_cast<double>(charged);
}

// The carriage returns of prefix ^ key that a line feed follows, or the
// prefix's end; returns is their count in the reading.
std::size_t ReturnsBeforeLineFeeds(std::span<const std::uint8_t> prefix, std::size_t returns, std::uint8_t key) {
  if (returns == 0) return 0;
  const auto cr = static_cast<std::uint8_t>('\r' ^ key);
  const auto lf = static_cast<std::uint8_t>('\n' ^ key);
  std::size_t paired = 0;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (prefix[i] == cr && (i + 1 == prefix.size() || prefix[i + 1] == lf)) ++paired;
  return paired;
}

// GB18030 writes what GBK lacks (Thai, Arabic, Hebrew, Hangul, bullets,
// emoji) in four bytes: a lead byte 81-FE, a digit, a lead byte, a digit.
// The GBK model, learnt from Chinese, charges such a text more than an 8-bit
// model charges a wrong key's reading of it; yet under a wrong key the
// pattern turns up about once in 2,700 positions. Each sequence is credited
// this many nats, about what the models charge for its four bytes over
// a likely character's.
constexpr double kFourByteSequenceNats = 12.0;

std::size_t FourByteSequences(std::span<const std::uint8_t> prefix, std::uint8_t key) {
  const auto lead = [](std::uint8_t b) { return b >= 0x81 && b <= 0xFE; };
  const auto digit = [](std::uint8_t b) { return b >= 0x30 && b <= 0x39; };
  std::size_t sequences = 0;
  for (std::size_t i = 0; i + 3 < prefix.size();) {
    const auto b = static_cast<std::uint8_t>(prefix[i] ^ key);
    if (!lead(b)) {
      ++i;
      continue;
    }
    if (digit(prefix[i + 1] ^ key) && lead(prefix[i + 2] ^ key) && digit(prefix[i + 3] ^ key)) {
      ++sequences;
      i += 4;
    } else {
      i += 2;  // a two-byte character
    }
  }
  return sequences;
}

// Tabs in a reading without a single line end are charged this much each:
// tabs indent lines or part a table's cells, and under the key 0x03 off the
// line feeds of a text without tabs read as tabs.
constexpr double kTabWithoutLinesNats = 6.0;

// Each key's reading as 8-bit or multi-byte text: the best model whose
// encoding the decoded bytes obey. Keys whose reading breaks the text rule's
// control limits (or that a binary model explains better) are no text.
// Returns whether some key read as text that the binary model explains
// better under another key: a binary answer then has a rival.
bool FindText(std::span<const std::uint8_t> prefix, const ByteCounts& counts, const Readings& readings,
              std::array<KeyEvidence, 256>& evidence) {
  const std::size_t n = prefix.size();
  double bestBinaryScore = kNone;
  for (const KeyEvidence& e : evidence) bestBinaryScore = std::max(bestBinaryScore, e.binaryScore);
  std::vector<unsigned> present;
  for (unsigned v = 0; v < 256; ++v)
    if (counts[v] != 0) present.push_back(v);

  struct Candidate {
    std::uint8_t key;
    double upper;                         // best score of any model, obeyed or not
    std::array<double, kModels> scores;
    bool high;                            // any byte >= 0x80 in the reading
    std::size_t brackets;                 // BracketPairs
  };
  std::vector<Candidate> candidates;
  bool textRival = false;
  for (unsigned key = 0; key < 256; ++key) {
    const TextReading& reading = readings[key];
    if (reading.nul != 0 || !AtMostPerMille(reading.control, reading.total, kTextMaxControlPerMille)) continue;
    Candidate c{static_cast<std::uint8_t>(key), kNone, {}, reading.high != 0, 0};
    ModelRow sums{};
    for (const unsigned v : present) {
      const auto count = static_cast<float>(counts[v]);
      const ModelRow& row = kModelsByByte[v ^ key];
      for (std::size_t m = 0; m < kModelLanes; ++m) sums[m] += count * row[m];
    }
    // The models learnt line feeds. A carriage return right before a line
    // feed (or at the prefix's end, which may cut the pair) is part of the
    // same line end, and one without line feeds is the line end. Under the
    // key 0x07 off, CR LF reads LF CR: its returns start the next line.
    const std::size_t lineFeeds = counts['\n' ^ key];
    const std::size_t returns = counts['\r' ^ key];
    const std::size_t lineEndReturns = lineFeeds == 0 ? returns : ReturnsBeforeLineFeeds(prefix, returns, c.key);
    if (lineEndReturns != 0) {
      const ModelRow& cr = kModelsByByte['\r'];
      const ModelRow& lf = kModelsByByte['\n'];
      for (std::size_t m = 0; m < kModelLanes; ++m)
        sums[m] += static_cast<float>(lineEndReturns) * ((lineFeeds == 0 ? lf[m] : 0.0f) - cr[m]);
    }
    const std::size_t separators = counts[' ' ^ key] + lineFeeds + counts['\t' ^ key] + returns;
    c.brackets = BracketPairs(prefix, counts, c.key);
    // Credited like a table's separators, the brackets that pair up; charged,
    // tabs in a reading without line ends.
    double structure = kTableSymbolNats * 2.0 * static_cast<double>(c.brackets);
    if (lineFeeds == 0 && returns == 0) structure -= kTabWithoutLinesNats * static_cast<double>(counts['\t' ^ key]);
    for (std::size_t m = 0; m < kModels; ++m) {
      // Text with high bytes in a script written with blanks has its share of
      // them; a unigram model alone does not miss what is absent (digits and
      // commas under a wrong key read as Cyrillic letters without a blank).
      const unsigned minSeparators = m < kTextModels.size() ? kTextModels[m].minSeparatorsPerMille : kAsciiMinSeparatorsPerMille;
      // A table's cells may be parted by commas and semicolons instead, and
      // the values of a dump's rows by commas ((1,'word',2),(2,...)).
      const std::size_t parted = separators + counts[',' ^ key] + (m == kDigitsModel ? counts[';' ^ key] : 0);
      // Without high bytes (digits and commas read as lower-case letters under
      // a wrong key) a quarter of that share.
      const std::uint64_t required = std::uint64_t{minSeparators} * n / (c.high ? 1 : 4);
      // Code without blanks has its brackets instead.
      if (n >= kMinBytesForSeparatorRule && std::uint64_t{parted} * 1000 < required && c.brackets == 0) {
        c.scores[m] = kNone;
        continue;
      }
      // Chinese, Japanese and Korean need no blanks, but a page of them has
      // a line end or an ASCII blank now and then; ASCII without blanks
      // (minified code, logs) reads as double-byte text under a key that sets
      // the high bit, and then holds none.
      if (m < kTextModels.size() && IsDoubleByte(kTextModels[m].encoding) && n >= kMinBytesForDoubleByteSeparators &&
          separators * 1000 < n) {
        c.scores[m] = kNone;
        continue;
      }
      c.scores[m] = sums[m] + structure;
      if (m == kGbkModel && c.high) c.scores[m] += kFourByteSequenceNats * static_cast<double>(FourByteSequences(prefix, c.key));
      c.upper = std::max(c.upper, c.scores[m]);
    }
    if (c.upper == kNone) continue;
    // Text with lines and its share of blanks is text even where the binary
    // model likes another key better: base64 of a program in a mail, whose
    // runs of 'A' read as a binary's zeros under the key that makes them so.
    // A binary's zeros read as one letter under the key that gives it the
    // binary model's rival reading; its line ends and blanks are two other
    // byte values, which a binary seldom holds one in a hundred and one in
    // fifty of.
    // Lines of four bytes or more: a binary's run of one byte reads as line
    // ends under one key.
    const bool lined = n >= kMinBytesForDoubleByteSeparators && (lineFeeds + returns) * 100 >= n && (lineFeeds + returns) * 4 <= n &&
                       (lineFeeds + returns + counts[' ' ^ key]) * 50 >= n;
    if (c.upper < kTextMinMeanLog * static_cast<double>(n)) continue;
    if (c.upper < bestBinaryScore && !lined) {
      textRival = true;
      continue;
    }
    candidates.push_back(c);
  }
  // The encodings are checked from the likeliest key down; once four keys
  // have a reading that beats a key's best conceivable one, its single-byte
  // readings are enough for its place further down.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.upper > b.upper; });
  std::vector<double> settled;
  for (const Candidate& c : candidates) {
    const bool exact = settled.size() < 4 || c.upper > settled[3];
    std::array<std::size_t, kModels> byScore{};
    for (std::size_t m = 0; m < kModels; ++m) byScore[m] = m;
    std::sort(byScore.begin(), byScore.end(), [&](std::size_t a, std::size_t b) { return c.scores[a] > c.scores[b]; });
    std::array<int, 5> formed{-1, -1, -1, -1, -1};  // per multi-byte encoding: unknown, no, yes
    std::size_t chosen = kModels;
    for (const std::size_t m : byScore) {
      if (c.scores[m] == kNone) break;  // the rest are ruled out by their blanks
      const TextEncoding encoding = m < kTextModels.size() ? kTextModels[m].encoding : TextEncoding::kSingleByte;
      if (encoding == TextEncoding::kSingleByte) {
        chosen = m;
        break;
      }
      if (!exact || !c.high) continue;  // a multi-byte model fits text with high bytes only
      const MultiByteEncoding mb = MultiByteOf(encoding);
      int& known = formed[static_cast<std::size_t>(mb)];
      if (known < 0) {
        known = (mb != MultiByteEncoding::kUtf8 || MayBeUtf8(counts, c.key)) && IsWellFormed(prefix, c.key, mb);
      }
      if (known == 1) {
        chosen = m;
        break;
      }
    }
    if (chosen == kModels) continue;  // no model whose encoding the reading obeys
    KeyEvidence& e = evidence[c.key];
    e.text = true;
    e.textScore = c.scores[chosen] - (exact ? LongRunNats(prefix, c.key) : 0.0);
    const std::uint8_t lineEnd = LineEnd(counts, c.key);
    const std::size_t lineEnds = counts[lineEnd ^ c.key];
    if (lineEnds >= kMinTableLines) e.textScore += TableStructureNats(prefix, lineEnds, c.key, lineEnd);
    if (!c.high) {
      e.textKind = "ASCII text";
    } else if (chosen < kTextModels.size()) {
      e.textKind = kTextModels[chosen].what;
    } else {
      e.textKind = IsWellFormed(prefix, c.key, MultiByteEncoding::kUtf8) ? "UTF-8 text" : "text (8-bit character set)";
    }
    settled.push_back(e.textScore);
    std::sort(settled.begin(), settled.end(), std::greater<>());
  }
  return textRival;
}

// UTF-16 without a byte-order mark. Text in any script has separators (a
// blank, a line end, a tab, or in CJK the ideographic blank, comma and full
// stop), at least one unit in 25 as LooksLikeUtf16 requires; a unit is a
// separator under one key at most, which its two bytes name. So one pass
// counts, for every key, the units that would be separators, and only keys
// with enough of them are read in full. A reading is scored by the text
// models on its characters in UTF-8.
void FindUtf16(std::span<const std::uint8_t> prefix, std::array<KeyEvidence, 256>& evidence) {
  static constexpr std::uint16_t kSeparators[] = {0x0020, 0x000A, 0x000D, 0x0009, 0x3000, 0x3001, 0x3002, 0xFF0C};
  const std::size_t units = prefix.size() / 2;
  if (units < 8) return;
  for (const bool littleEndian : {true, false}) {
    std::array<std::size_t, 256> separatorsUnder{};
    for (std::size_t i = 0; i < units; ++i) {
      const std::uint8_t low = prefix[2 * i + (littleEndian ? 0 : 1)];
      const std::uint8_t high = prefix[2 * i + (littleEndian ? 1 : 0)];
      for (const std::uint16_t sep : kSeparators)
        if ((low ^ high) == ((sep & 0xFF) ^ (sep >> 8))) ++separatorsUnder[high ^ (sep >> 8)];
    }
    for (unsigned k = 0; k < 256; ++k) {
      const auto key = static_cast<std::uint8_t>(k);
      if (separatorsUnder[key] * 25 < units || separatorsUnder[key] < 2 || evidence[key].signature) continue;
      if (!LooksLikeUtf16(prefix, key, littleEndian)) continue;
      ModelRow sums{};
      for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t a = prefix[2 * i] ^ key;
        const std::uint32_t b = prefix[2 * i + 1] ^ key;
        const std::uint32_t u = littleEndian ? a | b << 8 : a << 8 | b;
        std::array<std::uint32_t, 3> utf8{u, 0, 0};
        std::size_t length = 1;
        if (u >= 0x800) {
          utf8 = {0xE0 | u >> 12, 0x80 | ((u >> 6) & 0x3F), 0x80 | (u & 0x3F)};
          length = 3;
        } else if (u >= 0x80) {
          utf8 = {0xC0 | u >> 6, 0x80 | (u & 0x3F), 0};
          length = 2;
        }
        for (std::size_t j = 0; j < length; ++j) {
          const ModelRow& row = kModelsByByte[utf8[j]];
          for (std::size_t m = 0; m < kModelLanes; ++m) sums[m] += row[m];
        }
      }
      double best = kNone;
      for (std::size_t m = 0; m < kModels; ++m)
        if (m >= kTextModels.size() || kTextModels[m].encoding == TextEncoding::kUtf8) best = std::max(best, double{sums[m]});
      KeyEvidence& e = evidence[key];
      if (e.text && e.textScore >= best) continue;
      e.text = true;
      e.textScore = best;
      e.textKind = littleEndian ? "UTF-16LE text (no byte-order mark)" : "UTF-16BE text (no byte-order mark)";
    }
  }
}

}  // namespace

namespace detail {

GuessExplained ExplainGuess(std::span<const std::uint8_t> prefix) {
  const std::size_t n = prefix.size();
  const ByteCounts counts = CountBytes(prefix);

  std::array<KeyEvidence, 256> evidence{};
  bool textRival = false;
  // Log-likelihood of the decoded prefix under the binary model, from the
  // counts: 256 x (distinct bytes) steps, whatever the prefix length.
  std::vector<unsigned> present;
  for (unsigned v = 0; v < 256; ++v)
    if (counts[v] != 0) present.push_back(v);
  for (unsigned key = 0; key < 256; ++key) {
    double binary = 0;
    for (const unsigned v : present) binary += counts[v] * static_cast<double>(kBinaryByteLog[v ^ key]);
    evidence[key].binaryScore = binary;
  }
  if (n > 0) {
    FindSignatures(prefix, evidence);
    FindJson(prefix, evidence);
    FindUtf32(prefix, evidence);
    FindEncodingAlphabets(prefix, present, evidence);
    // ReadAsText for every key, over the byte values present only.
    Readings readings{};
    for (unsigned key = 0; key < 256; ++key) {
      TextReading& r = readings[key];
      r.total = n;
      for (const unsigned v : present) {
        const auto decoded = static_cast<std::uint8_t>(v ^ key);
        const std::size_t count = counts[v];
        r.nul += decoded == 0 ? count : 0;
        r.control += IsTextControlByte(decoded) ? count : 0;
        r.high += decoded >= 0x80 ? count : 0;
      }
    }
    FindMpegFrames(prefix, readings, evidence);
    textRival = FindText(prefix, counts, readings, evidence);
    FindUtf16(prefix, evidence);
  }

  std::array<std::uint8_t, 256> order{};
  for (unsigned key = 0; key < 256; ++key) order[key] = static_cast<std::uint8_t>(key);
  // Signatures before text before statistics; text by its model, the rest by
  // the binary model; ties by key.
  std::sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) {
    const KeyEvidence& x = evidence[a];
    const KeyEvidence& y = evidence[b];
    if (x.tier() != y.tier()) return x.tier() < y.tier();
    if (x.tier() == kTextTier) {
      if (x.textScore != y.textScore) return x.textScore > y.textScore;
    } else if (x.binaryScore != y.binaryScore) {
      return x.binaryScore > y.binaryScore;
    }
    return a < b;
  });

  GuessExplained out;
  out.ranking.reserve(256);
  for (const std::uint8_t key : order) {
    const KeyEvidence& e = evidence[key];
    std::string what = e.signature ? std::string(e.signature->what)
                       : e.text    ? std::string(e.textKind)
                       : n == 0    ? std::string("nothing to go by (empty)")
                                   : std::string("binary data (byte statistics)");
    out.ranking.push_back({key, GuessConfidence::kLow, std::move(what)});
  }

  const KeyEvidence& best = evidence[order[0]];
  const KeyEvidence& next = evidence[order[1]];
  const auto nd = static_cast<double>(n);
  out.tier = best.tier();
  out.bytes = n;
  out.textRival = textRival;
  if (best.tier() == kSignatureTier) {
    // One key explained by a signature is the answer; several are a choice.
    const bool several = next.tier() == kSignatureTier;
    out.margin = several ? 0 : kTextHighMargin;
    for (std::size_t i = 0; i < out.ranking.size() && evidence[order[i]].tier() == kSignatureTier; ++i)
      out.ranking[i].confidence = several ? GuessConfidence::kMedium : GuessConfidence::kHigh;
  } else if (best.tier() == kTextTier) {
    // Against the next text reading. A key alone in reading as text is
    // credited a lead of one nat per byte: its evidence is the structure that
    // every other key breaks, which grows with the length (the models' scores
    // are not comparable with the binary model's, which likes the zeros of
    // UTF-16 better than any text model).
    out.margin = next.tier() == kTextTier ? best.textScore - next.textScore : nd;
    out.meanLog = best.textScore / nd;
    if (out.margin >= kTextHighMargin && n >= kMinBytesForHigh) {
      out.ranking[0].confidence = GuessConfidence::kHigh;
    } else if (out.margin >= kTextMediumMargin && n >= kMinBytesForMedium) {
      out.ranking[0].confidence = GuessConfidence::kMedium;
    }
  } else {
    out.margin = (best.binaryScore - next.binaryScore) / std::sqrt(std::max(nd, 1.0));
    out.meanLog = best.binaryScore / std::max(nd, 1.0);
    // Not where a key reads as clean text that the binary model likes less
    // than another key's reading: 118 bytes of a licence indented with
    // blanks read as a binary's zeros under the key that swaps the cases.
    if (n >= kMinBytesForStatistics && out.margin >= kBinaryMarginPerRootByte && !textRival)
      out.ranking[0].confidence = GuessConfidence::kMedium;
  }
  return out;
}

}  // namespace detail

std::vector<KeyCandidate> GuessKey(std::span<const std::uint8_t> prefix) {
  return detail::ExplainGuess(prefix).ranking;
}

bool IsConfidentGuess(const std::vector<KeyCandidate>& ranking) {
  return !ranking.empty() && ranking.front().confidence != GuessConfidence::kLow;
}

std::string_view ConfidenceName(GuessConfidence confidence) {
  switch (confidence) {
    case GuessConfidence::kHigh:
      return "high";
    case GuessConfidence::kMedium:
      return "medium";
    case GuessConfidence::kLow:
      break;
  }
  return "low";
}

std::string KeyText(std::uint8_t key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[key >> 4], kDigits[key & 15]};
}

}  // namespace decoding
