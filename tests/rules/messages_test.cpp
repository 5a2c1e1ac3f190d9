#include "rules/messages.h"

#include <gtest/gtest.h>

#include <functional>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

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

TEST(MessagesTest, CaughtExceptionTextNamesWhatWasThrown) {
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
