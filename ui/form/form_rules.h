// SPDX-License-Identifier: MIT
// The window's small rules that need no window: the application title, the
// system-error box text, and when the progress window shows. Paths are split
// by rules/path_text.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/key_guess.h"

namespace form {

// Lower-cases UTF-8 text; the default knows only ASCII, a front end passes
// its system's full case mapping.
using LowerCase = std::function<std::string(std::string_view)>;
std::string AsciiLowerCase(std::string_view text);

// The program's title: the executable's file name (UTF-8) without its folder,
// cut at the first ".", every character after the first one lower-cased
// ("C:\\bin\\XORDECODE.EXE" gives "Xordecode").
std::string ApplicationTitle(std::string_view exeFilePath, const LowerCase& lower = AsciiLowerCase);

// A system-error box's text: the message, then the failing file's path on a
// second line when there is one.
std::string SystemErrorBoxText(std::string_view message, std::string_view path);

// Percent of done in total, at most 100; -1 when the total is unknown (0).
int ProgressPercent(std::uint64_t done, std::uint64_t total);

// What the window asks before it puts a guessed key (a GuessKey ranking, best
// first) into the key box: nothing when the best key is of high confidence;
// otherwise its confidence, what it decodes to, the runner-up likewise, and
// whether to use it.
std::string GuessQuestionText(const std::vector<decoding::KeyCandidate>& ranking);

// What the window says when a file gives nothing to guess a key from.
inline constexpr std::string_view kNothingToGuessText =
    "The file is empty: there is nothing to guess the key from. The key is left as it was.";

// Tooltips of the key box, "..." and "Create File": where "Guess key" is,
// and the shortcuts that no caption shows (Ctrl+O: "...", Ctrl+G: "Guess key").
inline constexpr std::string_view kKeyBoxTip = "Hexadecimal key, for example 5A. Right-click: Guess key";
inline constexpr std::string_view kChooseTip = "Choose the file to decode (Ctrl+O)";
inline constexpr std::string_view kCreateFileTip = "Decode the chosen file into \"decode\" + its extension, beside it";

// "About xordecode…": the entry in the key box's menu (and the Win32 system
// menu), the box's caption, and its text: the version, copyright and licence
// of the build (the same as the packages'), with nothing fetched.
inline constexpr std::string_view kAboutMenuText = "About xordecode\u2026";
inline constexpr std::string_view kAboutCaption = "About xordecode";
std::string AboutText();

// How close in time and place two mouse presses are to make a multi-click,
// as the system defines it.
struct DoubleClickLimits {
  std::int64_t timeMs;  // the later press comes less than this after the earlier one
  int maxDx;            // and at most this far from it across
  int maxDy;            // and down
};

// A mouse press: when (the system's message clock, ms) and where (screen pixels).
struct MousePress {
  std::int64_t timeMs;
  int x;
  int y;
};

// True when next carries on the multi-click that earlier belongs to.
bool ContinuesMultiClick(const MousePress& earlier, const MousePress& next, const DoubleClickLimits& limits);

// When a long decode's progress is shown and refreshed.
class ProgressTiming {
 public:
  // How long a decode runs before the progress window appears.
  static constexpr std::int64_t kShowDelayMs = 500;
  // How often it is refreshed (and the window's events handled) afterwards.
  static constexpr std::int64_t kUpdateIntervalMs = 50;

  // startMs: the decode's start on the same clock as Due's argument.
  explicit ProgressTiming(std::int64_t startMs) : nextMs_(startMs + kShowDelayMs) {}

  // True when the progress should be shown or refreshed at nowMs.
  bool Due(std::int64_t nowMs);

 private:
  std::int64_t nextMs_;
};

}  // namespace form
