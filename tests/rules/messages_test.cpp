// SPDX-License-Identifier: MIT
#include "rules/messages.h"

#include <gtest/gtest.h>

#include <functional>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// The last byte is compared with the period, 0x2E: a dash (0x2D) and a blank (0x20) get nothing
// added, a slash (0x2F) does. The Cyrillic row ends in byte 0xB0, which must count as above the
// period and so be compared as unsigned. An empty message has no last byte and becomes a lone
// period.
TEST(MessagesTest, DisplayTextAddsAPeriodUnlessTheLastCharacterIsAtOrBelowIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"'$zz' is not a valid integer value", "'$zz' is not a valid integer value."},
      {"Out of memory", "Out of memory."},
      {"Already ends.", "Already ends."},
      {"Ends in a dash-", "Ends in a dash-"},
      {"Ends in a blank ", "Ends in a blank "},
      {"Ends in a slash/", "Ends in a slash/."},
      {"Ends in Cyrillic ошибка", "Ends in Cyrillic ошибка."},
      {"", "."},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(decoding::DisplayText(message), shown) << message;
}

// Blanks, tabs, line ends and periods are stripped in any mix until another character is met, so
// ". . \t" goes as a whole, the period inside "v1.2" stays, and a text made only of these becomes
// empty.
TEST(MessagesTest, TrimSystemTextDropsTrailingBlanksLineEndsAndPeriods) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"The system cannot find the file specified.\r\n", "The system cannot find the file specified"},
      {"Access is denied. . \t", "Access is denied"},
      {"No such file or directory", "No such file or directory"},
      {"v1.2 inside stays", "v1.2 inside stays"},
      {" .\n", ""},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(decoding::TrimSystemText(text), trimmed) << text;
}

// Escaping has to follow UTF-8 characters, not single bytes: 0x88 is escaped when it stands alone,
// but in d1 88, a Cyrillic letter, it must stay. A control encoded in several bytes has all of
// them escaped, lead byte included.
TEST(MessagesTest, EscapeControlCharactersShowsEveryControlAsItsBytes) {
  // Literals such as "a\x9b" "31mb" are split because a hex escape swallows every hex digit after
  // it. The row with a NUL passes its length, 13, since the string would otherwise end at the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // C0 controls and DEL.
      {"a\x1b[2Jb\x07", "a\\x1b[2Jb\\x07"},
      {std::string("nul\0tab\tline\n", 13), "nul\\x00tab\\x09line\\x0a"},
      {"del\x7f", "del\\x7f"},
      // C1 controls: a lone byte (CSI on an 8-bit terminal) and as UTF-8.
      {"a\x9b" "31mb", "a\\x9b31mb"},
      {"\x80\x9f", "\\x80\\x9f"},
      {"a\xc2\x9b" "31mb", "a\\xc2\\x9b31mb"},
      {"\xc2\x80\xc2\x85\xc2\x9f", "\\xc2\\x80\\xc2\\x85\\xc2\\x9f"},
      // Bidirectional overrides, embeddings, isolates and marks.
      {"invoice\xe2\x80\xae" "fdp.exe", "invoice\\xe2\\x80\\xaefdp.exe"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
       "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
      {"\xe2\x81\xa6x\xe2\x81\xa7y\xe2\x81\xa8z\xe2\x81\xa9",
       "\\xe2\\x81\\xa6x\\xe2\\x81\\xa7y\\xe2\\x81\\xa8z\\xe2\\x81\\xa9"},
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c"},
      // Not UTF-8: the continuation byte of a cut or overlong form is a lone byte.
      {"\xe2\x80", "\xe2\\x80"},
      {"\xc0\x9b", "\xc0\\x9b"},
      {"\xed\xa0\x80", "\xed\xa0\\x80"},
      // Everything else stays: letters, symbols and neighbours of the controls.
      {"photo.JPG", "photo.JPG"},
      {"caf\xc3\xa9 \xc2\xa0\xc2\xa9", "caf\xc3\xa9 \xc2\xa0\xc2\xa9"},
      {"\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0", "\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0"},
      {"\xe6\x96\x87\xe4\xbb\xb6.bin", "\xe6\x96\x87\xe4\xbb\xb6.bin"},
      {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
      {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"latin1 \xe9t\xe9", "latin1 \xe9t\xe9"},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(decoding::EscapeControlCharacters(text), shown) << text;
}

// CaughtExceptionText takes no argument and reads the exception being handled, so it must be
// called inside a catch block. An empty what() is passed on as it is; "Unknown error" is for types
// outside std::exception, such as the int.
TEST(MessagesTest, CaughtExceptionTextNamesWhatWasThrown) {
  // Each row throws from its own callable, which keeps the exact type; exceptions stored as a
  // common base would be sliced.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[] { throw std::bad_alloc(); }, "Out of memory"},
      {[] { throw std::bad_array_new_length(); }, "Out of memory"},
      {[] { throw std::runtime_error("ReadFile error: Broken pipe"); }, "ReadFile error: Broken pipe"},
      {[] { throw std::invalid_argument(""); }, ""},
      {[] { throw 42; }, "Unknown error"},
  };
  for (const auto& [raise, text] : cases) {
    try {
      raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (...) {
      EXPECT_EQ(decoding::CaughtExceptionText(), text);
    }
  }
}

}  // namespace
