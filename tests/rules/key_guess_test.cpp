// SPDX-License-Identifier: MIT
#include "rules/key_guess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_test_seams.h"
#include "rules/file_signatures.h"
#include "decoding/key_guess_file.h"
#include "rules/key_rules.h"
#include "support/guess_fixtures.h"
#include "support/temp_dir.h"

namespace {

using decoding::GuessConfidence;
using decoding::GuessKey;
using decoding::KeyCandidate;
using testsupport::GuessFixture;
using testsupport::Xored;

std::vector<KeyCandidate> Guess(const std::string& bytes) {
  return GuessKey({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string Describe(const std::vector<KeyCandidate>& ranking) {
  std::string out;
  for (std::size_t i = 0; i < 3 && i < ranking.size(); ++i)
    out += decoding::KeyText(ranking[i].key) + " " + std::string(decoding::ConfidenceName(ranking[i].confidence)) +
           " " + ranking[i].what + "; ";
  return out;
}

struct FixtureCase {
  GuessFixture fixture;
  unsigned char key;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.fixture.name << " ^ " << decoding::KeyText(c.key); }

std::vector<FixtureCase> AllFixtureCases() {
  std::vector<FixtureCase> cases;
  for (const GuessFixture& f : testsupport::GuessFixtures())
    for (const unsigned char key : testsupport::GuessFixtureKeys()) cases.push_back({f, key});
  return cases;
}

class GuessKnownFormatTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(GuessKnownFormatTest, FindsTheKeyFirstWithHighConfidence) {
  const FixtureCase& c = GetParam();
  const auto ranking = Guess(Xored(c.fixture.bytes, c.key));
  ASSERT_EQ(ranking.size(), 256u);
  EXPECT_EQ(ranking[0].key, c.key) << Describe(ranking);
  EXPECT_EQ(ranking[0].confidence, GuessConfidence::kHigh) << Describe(ranking);
  EXPECT_NE(ranking[0].what.find(c.fixture.what), std::string::npos) << Describe(ranking);
  // Only the answer is confident; the rest are there for the user to try.
  EXPECT_EQ(ranking[1].confidence, GuessConfidence::kLow) << Describe(ranking);
  std::set<unsigned> keys;
  for (const KeyCandidate& k : ranking) keys.insert(k.key);
  EXPECT_EQ(keys.size(), 256u) << "every key exactly once";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GuessKnownFormatTest, ::testing::ValuesIn(AllFixtureCases()),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           std::string name = info.param.fixture.name + "_" + decoding::KeyText(info.param.key);
                           std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                           return name;
                         });

TEST(GuessKeyTest, RandomBytesNeverGiveHighConfidence) {
  for (const std::size_t size : {1u, 2u, 8u, 16u, 63u, 64u, 100u, 512u, 4096u}) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
      const auto ranking = Guess(testsupport::RandomBytes(size, seed * 7919 + static_cast<unsigned>(size)));
      ASSERT_NE(ranking[0].confidence, GuessConfidence::kHigh) << size << " bytes, seed " << seed << ": " << Describe(ranking);
      // From a few hundred bytes on, not even a medium guess.
      if (size >= 512) {
        ASSERT_FALSE(decoding::IsConfidentGuess(ranking)) << size << " bytes: " << Describe(ranking);
      }
    }
  }
}

TEST(GuessKeyTest, WithoutItsSignatureABinaryIsStillFoundByItsStatisticsButNotHigh) {
  std::string elf = testsupport::fixturebytes::ElfExecutable();
  elf.replace(0, 4, "\x01\x02\x03\x04");  // no longer any known format
  for (const unsigned char key : {0x00, 0x20, 0x5A, 0xFF}) {
    const auto ranking = Guess(Xored(elf, key));
    EXPECT_EQ(ranking[0].key, key) << Describe(ranking);
    EXPECT_EQ(ranking[0].confidence, GuessConfidence::kMedium) << Describe(ranking);
    EXPECT_EQ(ranking[0].what, "binary data (byte statistics)");
  }
}

TEST(GuessKeyTest, TwoKeysWithMatchingSignaturesAreBothOnlyMedium) {
  // A PNG whose bytes at 257, under another key, read "ustar".
  const unsigned char key = 0x3C;
  const unsigned char other = 0x77;
  std::string png = testsupport::GuessFixtures()[0].bytes;
  ASSERT_EQ(png.substr(1, 3), "PNG");
  png.replace(257, 5, Xored("ustar", key ^ other));
  const auto ranking = Guess(Xored(png, key));
  ASSERT_GE(ranking.size(), 2u);
  EXPECT_EQ(std::set<unsigned>({ranking[0].key, ranking[1].key}), std::set<unsigned>({key, other})) << Describe(ranking);
  EXPECT_EQ(ranking[0].confidence, GuessConfidence::kMedium);
  EXPECT_EQ(ranking[1].confidence, GuessConfidence::kMedium);
  EXPECT_FALSE(ranking[0].what.empty());
}

TEST(GuessKeyTest, ShortTextIsNeverHigh) {
  for (const std::string text : {"Hello, world!\n", "ok", "The quick brown fox jumps over the lazy dog."}) {
    const auto ranking = Guess(Xored(text, 0x5A));
    EXPECT_NE(ranking[0].confidence, GuessConfidence::kHigh) << text << ": " << Describe(ranking);
  }
}

// A few bytes of text read as text under many keys: below 32 bytes no text
// answer is confident, below 64 none is high, whatever the script.
TEST(GuessKeyTest, ShortTextIsLowBelowThirtyTwoBytesAndNeverHigh) {
  namespace fb = testsupport::fixturebytes;
  struct Row {
    std::string bytes;
    GuessConfidence best;  // the most the guess may say
  };
  for (const Row& row : std::initializer_list<Row>{
           {"ok", GuessConfidence::kLow},
           {"Hello, world!\n", GuessConfidence::kLow},
           {fb::RussianText().substr(0, 20), GuessConfidence::kLow},
           {fb::ChineseText().substr(0, 30), GuessConfidence::kLow},
           {fb::DigitTable().substr(0, 31), GuessConfidence::kLow},
           {fb::Utf16(fb::GreekText(), true).substr(0, 30), GuessConfidence::kLow},
           {fb::RussianText().substr(0, 62), GuessConfidence::kMedium},
           {fb::EnglishText().substr(0, 63), GuessConfidence::kMedium},
       }) {
    for (const unsigned char key : testsupport::GuessFixtureKeys()) {
      const auto ranking = Guess(Xored(row.bytes, key));
      EXPECT_GE(static_cast<int>(ranking[0].confidence), static_cast<int>(row.best))
          << row.bytes.size() << " bytes ^ " << decoding::KeyText(key) << ": " << Describe(ranking);
    }
  }
}

// "fLaC" alone is four bytes that random data starts with, under some key,
// once in 2^24 files (the benchmark's random files met it): the STREAMINFO
// block that must follow is checked too.
TEST(GuessKeyTest, FlacMagicWithoutItsStreamInfoBlockIsNoFlac) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    const std::string bytes = "fLaC" + testsupport::RandomBytes(2000, seed);
    const auto ranking = Guess(Xored(bytes, 0x80));
    EXPECT_EQ(ranking[0].what.find("FLAC"), std::string::npos) << Describe(ranking);
    EXPECT_NE(ranking[0].confidence, GuessConfidence::kHigh) << Describe(ranking);
  }
}

TEST(GuessKeyTest, PeHeaderOffsetNearTheTopOfTheAddressSpaceIsNoPeHeader) {
  // e_lfanew comes from the data; on a 32-bit build 0xFFFFFFFD + 4 wraps to 1
  // and a sum-based check would read far outside the prefix.
  const auto mz = [](std::uint32_t peAt) {
    std::string bytes = testsupport::RandomBytes(4096, 77);
    bytes.replace(0, 2, "MZ");
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<char>(peAt >> (8 * i));
    if (peAt < 4092) bytes.replace(peAt, 4, std::string("PE\0\0", 4));
    return Xored(bytes, 0x5A);
  };
  const auto top = Guess(mz(0x80));
  ASSERT_EQ(top[0].key, 0x5A) << Describe(top);
  ASSERT_NE(top[0].what.find("PE executable"), std::string::npos) << Describe(top);
  for (const std::uint32_t peAt : {0xFFFFFFFDu, 0xFFFFFFFCu, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x80000000u, 4093u}) {
    const auto ranking = Guess(mz(peAt));
    for (const KeyCandidate& k : ranking)
      EXPECT_EQ(k.what.find("PE executable"), std::string::npos) << std::hex << peAt << ": " << Describe(ranking);
  }
}

TEST(GuessKeyTest, EmptyInputRanksEveryKeyLow) {
  const auto ranking = Guess("");
  ASSERT_EQ(ranking.size(), 256u);
  EXPECT_TRUE(std::all_of(ranking.begin(), ranking.end(),
                          [](const KeyCandidate& c) { return c.confidence == GuessConfidence::kLow; }));
  EXPECT_FALSE(decoding::IsConfidentGuess(ranking));
}

TEST(GuessKeyTest, KeyTextIsTwoUpperCaseDigitsThatTheKeyRulesAccept) {
  for (unsigned key = 0; key < 256; ++key) {
    const std::string text = decoding::KeyText(static_cast<std::uint8_t>(key));
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text, [&] { std::string t = text; for (char& ch : t) ch = static_cast<char>(std::toupper(ch)); return t; }());
    EXPECT_EQ(decoding::ParseKeyText(text), static_cast<std::int32_t>(key));
  }
}

TEST(FileSignaturesTest, EverySignatureShorterThanFourBytesHasACheck) {
  // A lone match is reported as high, so chance must not produce one.
  for (const decoding::FileSignature& sig : decoding::FileSignatures()) {
    EXPECT_FALSE(sig.bytes.empty()) << sig.what;
    EXPECT_FALSE(sig.what.empty());
    if (sig.bytes.size() < 4) {
      EXPECT_NE(sig.check, nullptr) << sig.what;
    }
  }
}

TEST(FileSignaturesTest, BoundsCheckNeverWraps) {
  constexpr std::size_t kMax = SIZE_MAX;
  struct Row {
    std::size_t size, at, count;
    bool holds;
  };
  for (const Row& r : std::initializer_list<Row>{
           {16, 12, 4, true},
           {16, 13, 4, false},
           {16, 16, 0, true},
           {16, 17, 0, false},
           {0, 0, 0, true},
           {0, 0, 1, false},
           // at + count wraps to a small number: a sum-based check passes these.
           {16, kMax - 1, 4, false},
           {16, kMax, 2, false},
           {16, 4, kMax - 1, false},
           {kMax, kMax - 4, 4, true},
           {kMax, kMax - 3, 4, false},
       }) {
    EXPECT_EQ(decoding::HoldsAt(r.size, r.at, r.count), r.holds) << r.size << " " << r.at << " " << r.count;
  }
}

// 8-bit text is judged by the letters of its code page, not by a share of
// high bytes: at 30 % and past it (where a fixed limit once cut it off) the
// key is found and named text.
TEST(GuessKeyTest, EightBitTextAtAndPastThirtyPercentHighBytesIsText) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "d\xE9j\xE0 caf\xE9 ";  // 3 of 10 bytes high
  ASSERT_EQ(text.size(), 1000u);
  for (const int extra : {0, 1, 50}) {
    std::string t = text;
    for (int i = 0; i < extra; ++i) t[static_cast<std::size_t>(5 + 10 * i)] = '\xE9';
    const auto ranking = Guess(Xored(t, 0x5A));
    EXPECT_EQ(ranking[0].key, 0x5A) << extra << ": " << Describe(ranking);
    EXPECT_NE(ranking[0].what.find("text"), std::string::npos) << extra << ": " << Describe(ranking);
  }
}

// Text without blanks, and text whose wrong keys read as cleanly as the
// right one, made here so that each case shows one fault.
namespace made {

// A table of numbers, one separator between cells, no blank anywhere.
std::string NumberTable(char separator, int rows) {
  std::string out;
  std::uint32_t x = 4242;
  for (int i = 0; i < rows; ++i) {
    x = x * 1103515245u + 12345u;
    out += std::to_string(1723503303u + static_cast<unsigned>(i) * 61) + separator + std::to_string(x % 900000 + 1000) +
           separator + std::to_string(x % 7919) + separator + std::to_string(x % 3 ? 644 : 755) + "\n";
  }
  return out;
}

// A machine log: time stamp, IP address, method, path, status, size; commas only.
std::string CommaLog(int lines) {
  std::string out;
  std::uint32_t x = 99;
  for (int i = 0; i < lines; ++i) {
    x = x * 1103515245u + 12345u;
    out += "2026-12-" + std::to_string(10 + i % 18) + "T0" + std::to_string(i % 10) + ":" + std::to_string(10 + x % 50) +
           ":" + std::to_string(10 + x % 49) + "Z," + std::to_string(10 + x % 240) + ".168." + std::to_string(x % 256) +
           "." + std::to_string(1 + x % 254) + (x % 2 ? ",GET," : ",POST,") + "/usr/share/doc/file" +
           std::to_string(x % 977) + "," + (x % 5 ? "200" : "404") + "," + std::to_string(x % 65536) + "\n";
  }
  return out;
}

// Bytes of a program: pseudo-random, with runs of zeros.
std::string ProgramBytes(std::size_t n) {
  std::string out = testsupport::RandomBytes(n, 7);
  for (std::size_t i = 0; i < n; i += 96)
    for (std::size_t j = i; j < std::min(n, i + 40); ++j) out[j] = '\0';
  return out;
}

std::string Wrapped(const std::string& text, std::size_t width) {
  if (width == 0) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += width) out += text.substr(i, width) + "\n";
  return out;
}

std::string Base64(const std::string& bytes, std::size_t width) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 3; ++j) v = v << 8 | (i + j < bytes.size() ? static_cast<std::uint8_t>(bytes[i + j]) : 0u);
    const std::size_t chars = std::min<std::size_t>(4, (bytes.size() - i) * 4 / 3 + 1);
    for (std::size_t j = 0; j < 4; ++j) out += j < chars ? kDigits[(v >> (18 - 6 * j)) & 63] : '=';
  }
  return Wrapped(out, width);
}

std::string Base32(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    buffer = buffer << 8 | static_cast<std::uint8_t>(c);
    for (bits += 8; bits >= 5; bits -= 5) out += kDigits[(buffer >> (bits - 5)) & 31];
  }
  if (bits > 0) out += kDigits[(buffer << (5 - bits)) & 31];
  while (out.size() % 8) out += '=';
  return out;
}

std::string Hex(const std::string& bytes, std::size_t width) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) out += {kDigits[static_cast<std::uint8_t>(c) >> 4], kDigits[static_cast<std::uint8_t>(c) & 15]};
  return Wrapped(out, width);
}

std::string MinifiedJson(int records) {
  std::string out = "[";
  for (int i = 0; i < records; ++i)
    out += std::string(i ? "," : "") + "{\"path\":\"/usr/bin/tool" + std::to_string(i) + "\",\"size\":" +
           std::to_string(1000 + i * 7919 % 50000) + ",\"mode\":\"755\",\"links\":" + std::to_string(1 + i % 3) + "}";
  return out + "]";
}

// Chinese with bullets in GB18030: the bullet has no GBK code and takes four
// bytes (81 36 A6 31).
const std::string kGb18030Bullets =
    "\x81\x36\xA6\x31\x20\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE\x0A\x81\x36\xA6\x31\x20\xB1\xA3\xB4\xE6\xBD\xE1\xB9\xFB\x0A\xB1"
    "\xBE\xB3\xCC\xD0\xF2\xB0\xB4\xBF\xE9\xB6\xC1\xC8\xA1\xCE\xC4\xBC\xFE\xA3\xAC\xB2\xA2\xB0\xD1\xBD\xE1\xB9\xFB\xD0\xB4"
    "\xD4\xDA\xCB\xFC\xB5\xC4\xC5\xD4\xB1\xDF\xA1\xA3\x0A\x81\x36\xA6\x31\x20\xC3\xBF\xB8\xF6\xD7\xD6\xBD\xDA\xB6\xBC\xD3"
    "\xEB\xC3\xDC\xD4\xBF\xBD\xF8\xD0\xD0\xD2\xEC\xBB\xF2\xD4\xCB\xCB\xE3\x0A\x81\x36\xA6\x31\x20\xB9\xD8\xB1\xD5\xB4\xB0"
    "\xBF\xDA\x0A";

// A table of file metadata without a blank: inode, size, blocks, mode and
// time, the first columns of them, any separator, any line end.
std::string StatTable(char separator, const std::string& lineEnd, int rows, std::size_t columns) {
  std::string out;
  std::uint32_t x = 4242;
  for (int i = 0; i < rows; ++i) {
    x = x * 1103515245u + 12345u;
    const std::string cells[] = {std::to_string(240000 + x % 99000), std::to_string(x % 900000 + 100),
                                 std::to_string(8 * (x % 64)), x % 3 ? "644" : "755",
                                 std::to_string(1660000000u + x % 99999999u) + ".00"};
    for (std::size_t c = 0; c < columns; ++c) out += (c ? std::string(1, separator) : "") + cells[c];
    out += lineEnd;
  }
  return out;
}

// A log of digits whose lines hold one to six fields after an ISO time stamp
// (on isoPercent lines in a hundred) or seconds since 1970, with commas only.
std::string DigitLog(unsigned isoPercent, int lines) {
  std::string out;
  std::uint32_t x = 2024;
  const auto next = [&x] { return x = x * 1103515245u + 12345u; };
  for (int i = 0; i < lines; ++i) {
    next();
    out += (x >> 20) % 100 < isoPercent ? "2024-01-0" + std::to_string(1 + i % 9) + "T1" + std::to_string(i % 10) + ":" +
                                              std::to_string(10 + x % 50) + ":" + std::to_string(10 + (x >> 8) % 50)
                                        : std::to_string(1746313833u + static_cast<unsigned>(i) * 17);
    const unsigned fields = 1 + (x >> 4) % 6;
    for (unsigned f = 0; f < fields; ++f) {
      next();
      switch ((x >> 16) % 4) {
        case 0: out += "," + std::to_string(x % 99999); break;
        case 1: out += "," + std::to_string(x % 1000) + "." + std::to_string(10 + x % 90); break;
        case 2:
          out += "," + std::to_string(1 + x % 254) + "." + std::to_string(x % 255) + "." + std::to_string(x % 77) + "." +
                 std::to_string(1 + x % 200);
          break;
        default: out += "," + std::to_string(static_cast<int>(x % 101) - 50); break;
      }
    }
    out += "\n";
  }
  return out;
}

// A style sheet as sites ship it: minified, without a blank, colours as '#'
// and hex digits (the key 0x03 off reads '#' as a blank).
std::string MinifiedCss(int rules) {
  static const char* const kNames[] = {"nav", "btn", "card", "header", "footer", "modal", "row", "active", "icon", "title"};
  static const char* const kProps[] = {"color:#", "background-color:#", "border-color:#", "margin:", "padding:", "font-size:",
                                       "line-height:", "width:", "display:block", "text-align:center"};
  std::string out;
  std::uint32_t x = 7;
  const auto next = [&x] { return x = x * 1103515245u + 12345u; };
  for (int i = 0; i < rules; ++i) {
    next();
    out += std::string(".") + kNames[x % 10] + (x % 3 ? "" : std::string(">.") + kNames[(x >> 8) % 10]) + "{";
    const unsigned props = 1 + (x >> 12) % 4;
    for (unsigned p = 0; p < props; ++p) {
      next();
      const std::string prop = kProps[(x >> 16) % 10];
      out += (p ? ";" : "") + prop;
      if (prop.back() == '#') {
        for (unsigned d = 0; d < 6; ++d) out += "0123456789abcdef"[(x >> (d * 4)) & 15];
      } else if (prop.back() == ':') {
        out += std::to_string(x % 40) + (x % 2 ? "px" : "em");
      }
    }
    out += "}";
  }
  return out;
}

// JavaScript as minifiers leave it: one blank, no line end, a table of numbers.
std::string MinifiedJs(int functions) {
  static const char* const kNames[] = {"totalCount", "dataCount", "getRSBlocks", "QRErrorCorrectLevel", "typeNumber",
                                       "errorCorrectLevel"};
  std::string out = "var QRRSBlock=require('./QRRSBlock');QRRSBlock.RS_BLOCK_TABLE=[";
  std::uint32_t x = 11;
  const auto next = [&x] { return x = x * 1103515245u + 12345u; };
  for (int i = 0; i < functions * 3; ++i) {
    next();
    out += (i ? ",[" : "[") + std::to_string(1 + x % 4) + "," + std::to_string(20 + x % 140) + "," +
           std::to_string(9 + (x >> 8) % 120) + "]";
  }
  out += "];";
  for (int i = 0; i < functions; ++i) {
    next();
    const std::string a = kNames[x % 6];
    const std::string b = kNames[(x >> 8) % 6];
    out += "QRRSBlock.f" + std::to_string(i) + "=function(" + a + "," + b + "){rsBlock=QRRSBlock.RS_BLOCK_TABLE[(" + b +
           "-1)*4+" + std::to_string(x % 4) + "];if(rsBlock===undefined){throw(Error('bad@" + a + ":'+" + a +
           "))}return(rsBlock)};";
  }
  return out;
}

// A mail with a program attached in base64: its runs of 'A' (the program's
// zeros) read as a binary's zeros under the key that makes them so.
std::string MailWithAttachment(const std::string& attachment) {
  return "From: Carol Example <carol@example.org>\nTo: list@lists.example.net\nSubject: the build of this week\n"
         "Date: Tue, 02 Jun 2026 22:54:18 +0000\nMIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"==sep==\"\n\n--==sep==\nContent-Type: text/plain\n\n"
         "Here is the program that failed; it is the one from the nightly build.\n\n--==sep==\n"
         "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n" +
         Base64(attachment, 76);
}


// Thai in TIS-620 (cp874 is the same for these characters).
const std::string kThaiTis620 =
    "\xC0\xD2\xC9\xD2\xE4\xB7\xC2\xE0\xBB\xE7\xB9\xC0\xD2\xC9\xD2\xC3\xD2\xAA\xA1\xD2\xC3\xA2\xCD\xA7\xBB\xC3"
    "\xD0\xE0\xB7\xC8\xE4\xB7\xC2\x0A\xE2\xBB\xC3\xE1\xA1\xC3\xC1\xB9\xD5\xE9\xB6\xCD\xB4\xC3\xCB\xD1\xCA\xE1"
    "\xBF\xE9\xC1\xB4\xE9\xC7\xC2\xA1\xD8\xAD\xE1\xA8\xCB\xB9\xD6\xE8\xA7\xE4\xBA\xB5\xEC\x0A\xE0\xC5\xD7\xCD"
    "\xA1\xE1\xBF\xE9\xC1\xB7\xD5\xE8\xB5\xE9\xCD\xA7\xA1\xD2\xC3\x20\xE1\xC5\xE9\xC7\xA1\xB4\xBB\xD8\xE8\xC1"
    "\xE0\xC3\xD4\xE8\xC1\x0A\xE4\xC1\xE8\xCA\xD2\xC1\xD2\xC3\xB6\xE0\xBB\xD4\xB4\xE1\xBF\xE9\xC1\xE4\xB4\xE9"
    "\x20\xE2\xBB\xC3\xB4\xB5\xC3\xC7\xA8\xCA\xCD\xBA\xCA\xD4\xB7\xB8\xD4\xEC\xA1\xD2\xC3\xE0\xA2\xE9\xD2\xB6"
    "\xD6\xA7\x0A\xBA\xD1\xB9\xB7\xD6\xA1\xBC\xC5\xC5\xD1\xBE\xB8\xEC\xC5\xA7\xE3\xB9\xE2\xBF\xC5\xE0\xB4\xCD"
    "\xC3\xEC\xE0\xB4\xD5\xC2\xC7\xA1\xD1\xB9\x0A\xA1\xD2\xC3\xB5\xD1\xE9\xA7\xA4\xE8\xD2\xB6\xD9\xA1\xBA\xD1"
    "\xB9\xB7\xD6\xA1\xE0\xC3\xD5\xC2\xBA\xC3\xE9\xCD\xC2\xE1\xC5\xE9\xC7\x0A";

// Thai in GB18030: every Thai letter is a four-byte sequence (81 32 xx 3x).
const std::string kThaiGb18030 =
    "\x81\x32\xD2\x30\x81\x32\xD3\x38\x81\x32\xD2\x39\x81\x32\xD3\x38\x81\x32\xD5\x36\x81\x32\xD1\x31\x81\x32"
    "\xD2\x32\x81\x32\xD5\x32\x81\x32\xD1\x35\x81\x32\xD5\x39\x81\x32\xD1\x33\x81\x32\xD2\x30\x81\x32\xD3\x38"
    "\x81\x32\xD2\x39\x81\x32\xD3\x38\x81\x32\xD2\x33\x81\x32\xD3\x38\x81\x32\xCF\x38\x81\x32\xCE\x39\x81\x32"
    "\xD3\x38\x81\x32\xD2\x33\x81\x32\xCF\x30\x81\x32\xD3\x33\x81\x32\xCF\x35\x81\x32\xD1\x35\x81\x32\xD2\x33"
    "\x81\x32\xD3\x36\x81\x32\xD5\x32\x81\x32\xD1\x31\x81\x32\xD2\x38\x81\x32\xD5\x36\x81\x32\xD1\x31\x81\x32"
    "\xD2\x32\x0A\x81\x32\xD5\x34\x81\x32\xD1\x35\x81\x32\xD2\x33\x81\x32\xD5\x33\x81\x32\xCE\x39\x81\x32\xD2"
    "\x33\x81\x32\xD2\x31\x81\x32\xD1\x33\x81\x32\xD4\x31\x81\x32\xD6\x31\x81\x32\xD1\x30\x81\x32\xD3\x33\x81"
    "\x32\xD0\x38\x81\x32\xD2\x33\x81\x32\xD3\x31\x81\x32\xD3\x37\x81\x32\xD3\x30\x81\x32\xD5\x33\x81\x32\xD1"
    "\x39\x81\x32\xD6\x31\x81\x32\xD2\x31\x81\x32\xD0\x38\x81\x32\xD6\x31\x81\x32\xD2\x37\x81\x32\xD2\x32\x81"
    "\x32\xCE\x39\x81\x32\xD4\x34\x81\x32\xD0\x31\x81\x32\xD5\x33\x81\x32\xCF\x36\x81\x32\xD3\x31\x81\x32\xD1"
    "\x33\x81\x32\xD4\x32\x81\x32\xD6\x30\x81\x32\xCF\x35\x81\x32\xD5\x36\x81\x32\xD1\x34\x81\x32\xD0\x39\x81"
    "\x32\xD6\x34\x0A\x81\x32\xD5\x32\x81\x32\xD2\x35\x81\x32\xD4\x33\x81\x32\xD3\x33\x81\x32\xCE\x39\x81\x32"
    "\xD5\x33\x81\x32\xD1\x39\x81\x32\xD6\x31\x81\x32\xD2\x31\x81\x32\xD1\x31\x81\x32\xD4\x31\x81\x32\xD6\x30"
    "\x81\x32\xD0\x39\x81\x32\xD6\x31\x81\x32\xD3\x33\x81\x32\xCF\x35\x81\x32\xCE\x39\x81\x32\xD3\x38\x81\x32"
    "\xD2\x33\x20\x81\x32\xD5\x33\x81\x32\xD2\x35\x81\x32\xD6\x31\x81\x32\xD2\x37\x81\x32\xCE\x39\x81\x32\xD0"
    "\x38\x81\x32\xD1\x35\x81\x32\xD4\x34\x81\x32\xD6\x30\x81\x32\xD2\x31\x81\x32\xD5\x32\x81\x32\xD2\x33\x81"
    "\x32\xD4\x30\x81\x32\xD6\x30\x81\x32\xD2\x31\x0A";

// A word list in KOI8-R with CR LF line ends, cut after a carriage return:
// under the key 0x07 off, CR LF reads LF CR.
const std::string kKoi8WordsCrLf =
    "\x41\x70\x61\x63\x68\x65\x0D\x0A\x4B\x75\x62\x65\x72\x6E\x65\x74\x65\x73\x0D\x0A\x5A\x49\x50\x0D\x0A\xC1"
    "\xC4\xD2\xC5\xD3\x0D\x0A\xC2\xCC\xCF\xCB\x0D\x0A\xD7\xC8\xCF\xC4\x0D\x0A\xD7\xD9\xC8\xCF\xC4\x0D\x0A\xC4"
    "\xC1\xCE\xCE\xD9\xC5\x0D\x0A\xC4\xC9\xD3\xCB\x0D\x0A\xC4\xCF\xD3\xD4\xD5\xD0\x0D\x0A\xD6\xD5\xD2\xCE\xC1"
    "\xCC\x0D\x0A\xDA\xC1\xD0\xC9\xD3\xD8\x0D\x0A\xDA\xCE\xC1\xDE\xC5\xCE\xC9\xC5\x0D\x0A\xCB\xC1\xD4\xC1\xCC"
    "\xCF\xC7\x0D\x0A\xCB\xCC\xC0\xDE\x0D\x0A\xCB\xCF\xCD\xC1\xCE\xC4\xC1\x0D\x0A\xCB\xCF\xD0\xC9\xD1\x0D\x0A"
    "\xCD\xC5\xCE\xC0\x0D\x0A\xCE\xC1\xD3\xD4\xD2\xCF\xCA\xCB\xC1\x0D\x0A\xCF\xCB\xCE\xCF\x0D\x0A\xCF\xDB\xC9"
    "\xC2\xCB\xC1\x0D\x0A\xD0\xC1\xD2\xCF\xCC\xD8\x0D\x0A\xD0\xC1\xCD\xD1\xD4\xD8\x0D\x0A\xD0\xC1\xD0\xCB\xC1"
    "\x0D\x0A\xD0\xCF\xC9\xD3\xCB\x0D\x0A\xD0\xCF\xD2\xD4\x0D\x0A\xD0\xD2\xC1\xD7\xCB\xC1\x0D\x0A\xD0\xD2\xC9"
    "\xCC\xCF\xD6\xC5\xCE\xC9\xC5\x0D\x0A\xD0\xD2\xCF\xC3\xC5\xD3\xD3\x0D\x0A\xD0\xD5\xD4\xD8\x0D\x0A\xD2\xC1"
    "\xDA\xCD\xC5\xD2\x0D\x0A\xD3\xC5\xD2\xD7\xC5\xD2\x0D\x0A\xD3\xC5\xD4\xD8\x0D\x0A\xD3\xC9\xD3\xD4\xC5\xCD"
    "\xC1\x0D\x0A\xD3\xCF\xCF\xC2\xDD\xC5\xCE\xC9\xC5\x0D\x0A\xD3\xD0\xC9\xD3\xCF\xCB\x0D\x0A\xD3\xD4\xD2\xCF"
    "\xCB\xC1\x0D\x0A\xC6\xC1\xCA\xCC\x0D\x0A\xC6\xCF\xD2\xCD\xC1\xD4\x0D\x0A\xDB\xD2\xC9\xC6\xD4\x0D";

// Code points as UTF-32 in either byte order, with a byte-order mark or without.
std::string Utf32(const std::u32string& text, bool littleEndian, bool bom) {
  std::string out;
  for (const char32_t c : bom ? U"\uFEFF" + text : text)
    for (int i = 0; i < 4; ++i) out += static_cast<char>((c >> (8 * (littleEndian ? i : 3 - i))) & 0xFF);
  return out;
}

// UTF-16BE code units, cut to bytes.
std::string Utf16Be(const std::u16string& text, std::size_t bytes) {
  std::string out;
  for (const char16_t c : text) out += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  return out.substr(0, bytes);
}

// A database dump: its rows in one INSERT, values parted by commas, words in
// UTF-8, a blank only in the time stamps.
std::string SqlDump(int rows) {
  static const char* const kWords[] = {"Untergruppe", "kompensacja", "\xD1\x81\xD0\xBE\xD1\x85\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB5\xD0\xBD\xD0\xB0",
                                       "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", "Zeitstempel", "wyszukiwanie"};
  static const char* const kPaths[] = {"/usr/bin/sleep", "/usr/bin/dpkg-scanpackages", "/usr/lib/os-release", "/usr/bin/tar"};
  std::string out =
      "-- MySQL dump 10.13  Distrib 8.0.36, for Linux (x86_64)\n--\n-- Table structure for table `files`\n--\n\n"
      "DROP TABLE IF EXISTS `files`;\nCREATE TABLE `files` (\n  `id` int(11) NOT NULL AUTO_INCREMENT,\n"
      "  `name` varchar(255) NOT NULL,\n  `size` bigint DEFAULT NULL,\n  `created` datetime NOT NULL,\n"
      "  `score` decimal(10,2) DEFAULT '0.00',\n  `path` text,\n  PRIMARY KEY (`id`)\n) ENGINE=InnoDB;\n\n"
      "INSERT INTO `files` VALUES ";
  std::uint32_t x = 5;
  for (int i = 0; i < rows; ++i) {
    x = x * 1103515245u + 12345u;
    out += std::string(i ? "," : "") + "(" + std::to_string(i + 1) + ",'" + kWords[x % 6] + "'," + std::to_string(x % 9999999) +
           ",'2025-11-" + std::to_string(10 + i % 18) + " 0" + std::to_string(i % 10) + ":" + std::to_string(10 + x % 50) +
           ":" + std::to_string(10 + (x >> 8) % 50) + "'," + std::to_string(x % 1000) + "." + std::to_string(10 + x % 90) +
           ",'" + kPaths[(x >> 4) % 4] + "')";
  }
  return out + ";\n";
}

}  // namespace made

std::vector<unsigned char> KeysWithTheirNeighbours() {
  // The fixture keys, and keys whose neighbours one bit off (0x03: tab and
  // line feed swap; 0x80: the high bit; 0x83: base64 into GBK pairs) matter.
  std::vector<unsigned char> keys = testsupport::GuessFixtureKeys();
  keys.insert(keys.end(), {0x03, 0x83, 0x7F});
  return keys;
}

// A text that must be found under its own key, named, and at least as sure.
struct NamedText {
  const char* name;
  std::string bytes;
  const char* what;            // part of the first answer's description
  GuessConfidence confidence;  // at least this
};

// Each of the keys that matter, applied to row's bytes, is guessed first.
void ExpectFoundUnderEveryKey(const NamedText& row) {
  for (const unsigned char key : KeysWithTheirNeighbours()) {
    const auto ranking = Guess(Xored(row.bytes, key));
    EXPECT_EQ(ranking[0].key, key) << row.name << " ^ " << decoding::KeyText(key) << ": " << Describe(ranking);
    EXPECT_NE(ranking[0].what.find(row.what), std::string::npos) << row.name << ": " << Describe(ranking);
    EXPECT_LE(static_cast<int>(ranking[0].confidence), static_cast<int>(row.confidence))
        << row.name << " ^ " << decoding::KeyText(key) << ": " << Describe(ranking);
  }
}

// Text that another key reads as cleanly: the structure of the right
// reading decides. Each row names the kind the right key must be given as.
TEST(GuessKeyTest, TextWithoutBlanksIsFoundUnderItsOwnKeyAndNamed) {
  const std::string program = made::ProgramBytes(1500);
  for (const NamedText& row : std::initializer_list<NamedText>{
           // Under the key 0x03 off, ';' reads '8' and tabs and line feeds
           // swap: an equally clean line of digits without the table's lines.
           {"semicolon table", made::NumberTable(';', 60), "text", GuessConfidence::kMedium},
           {"tab table", made::NumberTable('\t', 60), "text", GuessConfidence::kMedium},
           // Under the key 0x5C off, '|' reads as a blank and digits as letters.
           {"pipe table", made::NumberTable('|', 60), "text", GuessConfidence::kMedium},
           // With its high bit flipped, ASCII without blanks is valid GBK;
           // only the right reading has the table's lines.
           {"log without blanks", made::CommaLog(40), "ASCII", GuessConfidence::kMedium},
           {"minified JSON", made::MinifiedJson(40), "JSON", GuessConfidence::kHigh},
           // White space first: under the key 0x57 off, digits read as
           // lower-case letters and ']' as a line end.
           {"minified JSON after a line end", "\n  " + made::MinifiedJson(40), "JSON", GuessConfidence::kHigh},
           {"base64 one line", made::Base64(program, 0), "base64", GuessConfidence::kHigh},
           {"base64 wrapped at 76", made::Base64(program, 76), "base64", GuessConfidence::kHigh},
           {"base64 wrapped at 64", made::Base64(program, 64), "base64", GuessConfidence::kHigh},
           {"base32", made::Base32(program.substr(0, 600)), "base32", GuessConfidence::kHigh},
           {"hex one line", made::Hex(program.substr(0, 800), 0), "hex", GuessConfidence::kHigh},
           {"hex wrapped", made::Hex(program.substr(0, 800), 64), "hex", GuessConfidence::kHigh},
           {"GB18030 bullets", made::kGb18030Bullets, "GBK", GuessConfidence::kLow},
           // A carriage return alone ends the lines; the key 0x5C off reads
           // the pipes as blanks and the digits as words.
           {"pipe table, carriage returns", made::StatTable('|', "\r", 60, 5), "text", GuessConfidence::kMedium},
           // Under the key 0x03 off, '/' reads ',' and the line feeds tabs.
           {"slash table", made::StatTable('/', "\n", 60, 4), "text", GuessConfidence::kMedium},
           // Lines of one to six fields: no table; the key that turns digits
           // into letters and the time stamps' 'T' into a line end gives
           // lower-case letters without a blank.
           {"ISO log, varying fields", made::DigitLog(100, 80), "ASCII", GuessConfidence::kMedium},
           // No blanks, but brackets that pair up.
           {"minified CSS", made::MinifiedCss(40), "ASCII", GuessConfidence::kMedium},
           {"minified JavaScript", made::MinifiedJs(12), "ASCII", GuessConfidence::kMedium},
           {"mail with a program attached", made::MailWithAttachment(made::ProgramBytes(2000)), "ASCII",
            GuessConfidence::kMedium},
       }) {
    ExpectFoundUnderEveryKey(row);
  }
}

// Texts whose right reading a rule of its own tells from the wrong keys'.
// Each row names the kind the right key must be given as.
TEST(GuessKeyTest, TextInOtherEncodingsAndLayoutsIsFoundUnderItsOwnKey) {
  const std::u32string sentence =
      U"\u041A\u043B\u044E\u0447 \u043F\u043E\u0434\u0431\u0438\u0440\u0430\u0435\u0442\u0441\u044F "
      U"\u043F\u043E \u043F\u0435\u0440\u0432\u044B\u043C \u0431\u0430\u0439\u0442\u0430\u043C.\n"
      U"The key is guessed from the first bytes of the file \U0001F511.\n";
  for (const NamedText& row : std::initializer_list<NamedText>{
           // No single-byte model but Thai's reads TIS-620 as text; the key
           // that flips the high bit reads it as ASCII punctuation and letters.
           {"Thai in TIS-620", made::kThaiTis620, "Thai", GuessConfidence::kHigh},
           // The GBK model, learnt from Chinese, charged the four-byte
           // sequences more than an 8-bit model charged a wrong key's reading.
           {"Thai in GB18030", made::kThaiGb18030, "GBK", GuessConfidence::kHigh},
           // Three zeros in four bytes are no text; under every other key
           // they are a letter repeated every four bytes.
           {"UTF-32LE", made::Utf32(sentence, true, false), "UTF-32LE", GuessConfidence::kHigh},
           {"UTF-32BE", made::Utf32(sentence, false, false), "UTF-32BE", GuessConfidence::kHigh},
           {"UTF-32LE with a byte-order mark", made::Utf32(sentence, true, true), "UTF-32LE", GuessConfidence::kHigh},
           {"UTF-32BE with a byte-order mark", made::Utf32(sentence, false, true), "UTF-32BE", GuessConfidence::kHigh},
           // Under the key 0x07 off, CR LF reads LF CR, as clean a pair as the
           // right one when its carriage returns are not looked at in place.
           {"KOI8-R word list, CR LF", made::kKoi8WordsCrLf, "KOI8", GuessConfidence::kHigh},
           // Blanks only in the time stamps; the right reading's commas part
           // its values, and under the key 0x07 off its quotes read as blanks.
           {"SQL dump, rows in one INSERT", made::SqlDump(60), "UTF-8", GuessConfidence::kHigh},
       }) {
    ExpectFoundUnderEveryKey(row);
  }
}

// Short UTF-16 text has few distinct bytes, side by side, which XOR keeps
// together: 41 bytes of Russian read as base64 under one key ("w0wEwFsS...").
TEST(GuessKeyTest, ShortUtf16TextIsNoConfidentBase64) {
  const std::string text = made::Utf16Be(u"\u0443\u0436\u0435 \u0430\u0441\u0441\u0435\u043C\u0431\u043B\u0438\u0440\u043E"
                                         u"\u0432\u0430\u043D\u043D\u044B\u0435 ",
                                         41);
  for (const unsigned char key : KeysWithTheirNeighbours()) {
    const auto ranking = Guess(Xored(text, key));
    if (ranking[0].key != key) {
      EXPECT_EQ(ranking[0].confidence, GuessConfidence::kLow) << decoding::KeyText(key) << ": " << Describe(ranking);
    }
  }
}

// A binary answer is no more than a guess where some key reads as clean text:
// a licence's indent of blanks reads as a binary's zeros under the key that
// swaps the cases of its capitals, which the binary model likes better.
TEST(GuessKeyTest, ABinaryReadingOfTextIsNeverConfident) {
  const std::string licence =
      "                    GNU GENERAL PUBLIC LICENSE\n                       Version 2, June 1991\n\n"
      " Copyright (C) 1989, 1991 ";
  for (const unsigned char key : KeysWithTheirNeighbours()) {
    const auto ranking = Guess(Xored(licence, key));
    if (ranking[0].key != key) {
      EXPECT_EQ(ranking[0].confidence, GuessConfidence::kLow) << decoding::KeyText(key) << ": " << Describe(ranking);
    }
  }
}

// A reading made only of an encoding's alphabet is no proof when it breaks
// the encoding's layout or its symbols are few: a table of digits, tabs and
// line ends reads as eleven letters under some key, and a pipe table's
// pipes as '=' in the middle of the "encoded" text.
TEST(GuessKeyTest, ReadingsInTheBase64AlphabetWithoutItsLayoutAreNoBase64) {
  for (const char separator : {'\t', '|', ';'}) {
    for (const unsigned char key : KeysWithTheirNeighbours()) {
      const auto ranking = Guess(Xored(made::NumberTable(separator, 60), key));
      EXPECT_EQ(ranking[0].key, key) << separator << ": " << Describe(ranking);
      for (const KeyCandidate& c : ranking) {
        if (c.what.find("base") != std::string::npos) {
          EXPECT_EQ(c.confidence, GuessConfidence::kLow) << separator << ": " << Describe(ranking);
        }
      }
    }
  }
}

// A carriage return alone ends no line of encoded text: under the key 0x07
// off, a word list's line feeds read as carriage returns, and its words as
// one long line of base64 letters.
TEST(GuessKeyTest, WordsOnLinesOfTheirOwnAreNoBase64) {
  // The first 64 bytes of a word list.
  const std::string words = "inaccessible\nInformationen\nConsiderare\ncotidianos\nKubernetes\nWal";
  for (const unsigned char key : KeysWithTheirNeighbours()) {
    const auto ranking = Guess(Xored(words, key));
    for (const KeyCandidate& c : ranking) {
      if (c.what.find("base64") != std::string::npos) {
        EXPECT_EQ(c.confidence, GuessConfidence::kLow) << decoding::KeyText(key) << ": " << Describe(ranking);
      }
    }
  }
}

// Headings in capitals: the general text model charges capitals like rare
// bytes, so "LICENCE AND WARRANTY" read as Cyrillic or as binary data with
// zeros for its blanks under other keys; the same model with the cases
// swapped reads them as the text they are.
TEST(GuessKeyTest, HeadingsInCapitalsAreFoundFromSixteenBytes) {
  for (const std::string heading : {"LICENCE AND WARRANTY\n", "SEE ALSO THE MANUAL", "INSTALLATION NOTES\n",
                                    "COPYRIGHT AND PERMISSION NOTICE"}) {
    for (const unsigned char key : KeysWithTheirNeighbours()) {
      const auto ranking = Guess(Xored(heading, key));
      EXPECT_EQ(ranking[0].key, key) << heading << " ^ " << decoding::KeyText(key) << ": " << Describe(ranking);
      EXPECT_EQ(ranking[0].confidence, GuessConfidence::kLow) << heading << ": " << Describe(ranking);
    }
  }
}

class GuessKeyOfFileTest : public ::testing::Test {
 protected:
  void TearDown() override { decoding::fileio::SetFaultInjector({}); }
  testsupport::TempDir dir_;
  std::vector<std::string> reported_;  // "message | path"
  decoding::SystemErrorReporter report_ = [this](const std::string& m, const std::string& path) {
    reported_.push_back(m + " | " + path);
  };
};

TEST_F(GuessKeyOfFileTest, ReadsOnlyThePrefix) {
  const std::string png = testsupport::GuessFixtures()[0].bytes;
  const std::string big = Xored(png, 0x5A) + testsupport::RandomBytes(300000);
  testsupport::WriteBytes(dir_ / "big.bin", big);
  const auto prefix = decoding::ReadPrefix((dir_ / "big.bin").string(), decoding::kGuessPrefixSize, report_);
  ASSERT_TRUE(prefix);
  EXPECT_EQ(std::string(prefix->begin(), prefix->end()), big.substr(0, decoding::kGuessPrefixSize));
  const auto ranking = decoding::GuessKeyOfFile((dir_ / "big.bin").string(), report_);
  ASSERT_TRUE(ranking);
  EXPECT_EQ((*ranking)[0].key, 0x5A);
  EXPECT_TRUE(reported_.empty());
}

TEST_F(GuessKeyOfFileTest, FailuresAreReportedWithTheDecodeTexts) {
  using decoding::fileio::FileOperation;
  testsupport::WriteBytes(dir_ / "a.bin", "some bytes");
  struct Case {
    FileOperation op;
    std::string prefix;
  };
  for (const Case& c : {Case{FileOperation::kOpenSource, "CreateFile error: "}, Case{FileOperation::kRead, "ReadFile error: "}}) {
    reported_.clear();
    decoding::fileio::SetFaultInjector([&](FileOperation op) {
      return op == c.op ? std::make_error_code(std::errc::io_error) : std::error_code{};
    });
    EXPECT_FALSE(decoding::GuessKeyOfFile((dir_ / "a.bin").string(), report_));
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_EQ(reported_[0].rfind(c.prefix, 0), 0u) << reported_[0];
    EXPECT_TRUE(reported_[0].ends_with(" | " + (dir_ / "a.bin").string())) << reported_[0];
  }
  decoding::fileio::SetFaultInjector({});
  reported_.clear();
  EXPECT_FALSE(decoding::GuessKeyOfFile((dir_ / "missing.bin").string(), report_));
  ASSERT_EQ(reported_.size(), 1u);
  // The system's own text for a missing file, which differs between platforms.
#if defined(_WIN32)
  const std::error_code notFound(2 /* ERROR_FILE_NOT_FOUND */, std::system_category());
#else
  const std::error_code notFound = std::make_error_code(std::errc::no_such_file_or_directory);
#endif
  EXPECT_EQ(reported_[0], "CreateFile error: " + decoding::fileio::SystemErrorText(notFound) + " | " +
                              (dir_ / "missing.bin").string());
}

}  // namespace
