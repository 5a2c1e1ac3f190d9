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
