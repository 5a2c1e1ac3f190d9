/*
 * Checks the parsing of hexadecimal key texts and the XOR of a byte span with a one-byte key. A
 * table drives the parsing tests: each row pairs a text with the number it must give, or with
 * nothing when the parser must throw, and one parameterised body handles both outcomes down to the
 * error wording. The XOR test computes its own expected buffer and compares whole buffers, not
 * just the span.
 */
#include "rules/key_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using decoding::ConversionError;
using decoding::ParseKeyText;

struct KeyCase {
  std::string text;
  std::optional<std::int32_t> value;  // empty: rejected
};

// Key texts may hold control bytes; print them escaped so test names stay readable.
std::string Escaped(const std::string& text) {
  std::string out;
  // Unsigned, so that bytes above 0x7F stay positive and the shift below gives a valid index: 0xEF
  // yields 14 and 15, printed as \xEF.
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void PrintTo(const KeyCase& c, std::ostream* os) { *os << "'" << Escaped(c.text) << "'"; }

class ParseKeyTextTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ParseKeyTextTest, AcceptsExactlyTheHexGrammar) {
  const KeyCase& c = GetParam();
  // Tests for presence, not for a non-zero number: the row for "0" holds 0 and belongs here.
  if (c.value) {
    EXPECT_EQ(ParseKeyText(c.text), *c.value);
    return;
  }
  try {
    ParseKeyText(c.text);
    FAIL() << "accepted '" << c.text << "'";
  } catch (const ConversionError& e) {
    // The message quotes the raw input behind an added dollar, so "$5A" must be reported as
    // '$$5A'.
    EXPECT_EQ(std::string(e.what()), "'$" + c.text + "' is not a valid integer value");
  }
}

// Eight digits fill 32 bits, read as two's complement: 80000000 is INT32_MIN and FFFFFFFF is -1.
// Leading zeros don't count: 0000FFFFFFFF passes with twelve characters, while 0FFFFFFFF0 still
// has nine digits after its zero.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseKeyTextTest,
    ::testing::Values(
        KeyCase{"5A", 0x5A}, KeyCase{"5a", 0x5A}, KeyCase{"aBcD", 0xABCD}, KeyCase{"0", 0},
        KeyCase{"00", 0}, KeyCase{"FF", 0xFF}, KeyCase{"1FF", 0x1FF}, KeyCase{"12345678", 0x12345678},
        KeyCase{"7FFFFFFF", 0x7FFFFFFF}, KeyCase{"80000000", INT32_MIN}, KeyCase{"FFFFFFFF", -1},
        KeyCase{"000000000000000000005a", 0x5A}, KeyCase{"0000FFFFFFFF", -1},
        // Rejected: nine significant digits, blanks, signs, prefixes, stray characters.
        KeyCase{"123456789", std::nullopt}, KeyCase{"100000000", std::nullopt},
        KeyCase{"0FFFFFFFF0", std::nullopt}, KeyCase{"", std::nullopt}, KeyCase{" 5A", std::nullopt},
        KeyCase{"5A ", std::nullopt}, KeyCase{"5 A", std::nullopt}, KeyCase{"-5A", std::nullopt},
        KeyCase{"+5A", std::nullopt}, KeyCase{"$5A", std::nullopt}, KeyCase{"0x5A", std::nullopt},
        KeyCase{"5G", std::nullopt}, KeyCase{"5A\n", std::nullopt}, KeyCase{"5\tA", std::nullopt},
        KeyCase{"\xEF\xBC\x95", std::nullopt} /* full-width 5 */));

TEST(ParseKeyTextTest, EmptyTextIsQuotedAsTheDollarAlone) {
  EXPECT_THROW(
      {
        try {
          ParseKeyText("");
        } catch (const ConversionError& e) {
          EXPECT_STREQ(e.what(), "'$' is not a valid integer value");
          // Rethrown so that EXPECT_THROW still sees the exception; swallowing it here would fail
          // the test.
          throw;
        }
      },
      ConversionError);
}

// XorBytes is vectorised: check every length across the vector widths, at
// every alignment, against the byte-by-byte definition, with guard bytes
// around the span that must stay untouched.
TEST(XorBytesTest, MatchesBytewiseReferenceAtEveryLengthAndAlignment) {
  constexpr std::size_t kGuard = 64;
  for (std::uint8_t key : {std::uint8_t{0x00}, std::uint8_t{0x5A}, std::uint8_t{0xFF}}) {
    for (std::size_t offset = 0; offset < 32; ++offset) {
      for (std::size_t length = 0; length <= 300; ++length) {
        std::vector<std::uint8_t> original(kGuard + offset + length + kGuard);
        // 131 is odd, so the values (7, 138, 13, ...) repeat only after 256 bytes and a skipped or
        // shifted byte shows up.
        for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i * 131 + 7);
        std::vector<std::uint8_t> expected = original;
        for (std::size_t i = 0; i < length; ++i) expected[kGuard + offset + i] ^= key;

        std::vector<std::uint8_t> actual = original;
        decoding::XorBytes(std::span(actual).subspan(kGuard + offset, length), key);
        ASSERT_EQ(actual, expected) << "key " << int(key) << " offset " << offset << " length " << length;

        decoding::XorBytes(std::span(actual).subspan(kGuard + offset, length), key);
        ASSERT_EQ(actual, original) << "not its own inverse at length " << length;
      }
    }
  }
}

}  // namespace
