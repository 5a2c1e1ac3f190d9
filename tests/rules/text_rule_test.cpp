#include "rules/text_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(TextRuleTest, Limits) {
  const auto looks = [](const std::string& s) {
    return decoding::LooksLikeText(Bytes(s));
  };
  const std::string text(1000, 'a');
  EXPECT_TRUE(looks(text));
  EXPECT_FALSE(looks(text + std::string(1, '\0')));
  EXPECT_TRUE(looks(text.substr(0, 995) + std::string(5, '\x01')));   // 0.5 % controls
  EXPECT_FALSE(looks(text.substr(0, 994) + std::string(6, '\x01')));
  EXPECT_TRUE(looks(text.substr(0, 700) + std::string(300, '\xE9')));  // 30 % high bytes
  EXPECT_FALSE(looks(text.substr(0, 699) + std::string(301, '\xE9')));
  EXPECT_TRUE(looks("\t\n\f\r\x1B" + text));
  // Exactly at a limit for lengths whose share is no exact binary fraction.
  EXPECT_TRUE(looks(text.substr(0, 70) + std::string(30, '\xE9')));
  EXPECT_TRUE(looks(text.substr(0, 7) + std::string(3, '\xE9')));
  EXPECT_TRUE(looks(std::string(2786, 'a') + std::string(14, '\x01')));
  EXPECT_FALSE(looks(std::string(2785, 'a') + std::string(15, '\x01')));
}

TEST(TextRuleTest, Utf8Validity) {
  const auto valid = [](const std::string& s) {
    return decoding::IsValidUtf8(Bytes(s));
  };
  EXPECT_TRUE(valid("plain"));
  EXPECT_TRUE(valid("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  EXPECT_TRUE(valid("cut \xE2\x82"));  // a prefix may end inside a character
  EXPECT_FALSE(valid("caf\xE9 au lait"));
  EXPECT_FALSE(valid("\xC0\xAF"));  // overlong
  EXPECT_FALSE(valid("\x80"));
  EXPECT_FALSE(valid("\xE2\x28\xA1"));
}

// The key guess reads every key's text from the counts of the encoded bytes:
// that reading must be the rule applied to the bytes decoded with that key.
TEST(TextRuleTest, ReadingUnderAKeyIsTheRuleOnTheDecodedBytes) {
  const std::string text(1000, 'a');
  const std::string plain[] = {
      text,
      text + std::string(1, '\0'),
      text.substr(0, 995) + std::string(5, '\x01'),
      text.substr(0, 994) + std::string(6, '\x01'),
      text.substr(0, 700) + std::string(300, '\xE9'),
      text.substr(0, 699) + std::string(301, '\xE9'),
      "\t\n\f\r\x1B" + text,
  };
  for (const std::string& p : plain) {
    for (const std::uint8_t key : {0x00, 0x01, 0x20, 0x5A, 0x80, 0xFF}) {
      std::vector<std::uint8_t> encoded(p.begin(), p.end());
      for (auto& b : encoded) b ^= key;
      const decoding::TextReading reading = decoding::ReadAsText(decoding::CountBytes(encoded), key);
      EXPECT_EQ(reading.MeetsTextRule(), decoding::LooksLikeText(Bytes(p))) << "key " << int{key} << ", " << p.size() << " bytes";
      EXPECT_EQ(reading.total, p.size());
    }
  }
}

}  // namespace
