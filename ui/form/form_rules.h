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
// and the shortcuts that no caption shows (Ctrl+O: "...", Ctrl+G: "Guess key",
// Ctrl+Shift+S: "Decode to…").
inline constexpr std::string_view kKeyBoxTip =
    "Hexadecimal key, for example 5A. Right-click: Guess key (Ctrl+G), Decode to\u2026 (Ctrl+Shift+S)";
inline constexpr std::string_view kChooseTip = "Choose the file to decode (Ctrl+O)";
inline constexpr std::string_view kCreateFileTip = "Decode the chosen file into \"decode\" + its extension, beside it";

// The key box's menu entries beside About, with their shortcuts as each
// toolkit shows them ("&" marks the access key; D is "Delete"'s).
inline constexpr std::string_view kGuessKeyMenuText = "&Guess key";
inline constexpr std::string_view kGuessKeyShortcut = "Ctrl+G";
inline constexpr std::string_view kDecodeToMenuText = "D&ecode to\u2026";
inline constexpr std::string_view kDecodeToShortcut = "Ctrl+Shift+S";

// After an output could not be written beside its source, and on "Decode
// to…": the question, and the save dialog's caption.
inline constexpr std::string_view kSaveElsewhereQuestion = "Save the decoded file somewhere else?";
inline constexpr std::string_view kSaveDialogCaption = "Decode to";

// bytes as people read a file's size: "0 bytes", "1 byte", "900 bytes",
// "1.5 KiB", "128 KiB", "12 MiB", "4 GiB"; below 10 of a unit with one
// decimal (cut, not rounded, so never the next unit's 1024), above without.
std::string SizeText(std::uint64_t bytes);

// The note shown after a decode: "Wrote decode.bin (128 KiB) in /home/me/dumps".
std::string WroteNoteText(std::string_view fileName, std::uint64_t bytes, std::string_view folder);

// Whether text fits where it is to be shown, as the front end measures it.
using Fits = std::function<bool(std::string_view text)>;

// The note's text as it is to be shown where fits says: whole when it fits;
// else the folder after its last " in " is shortened from its start to
// "…" + its end, so that the file's name and size stay; else the text is
// cut at its end with "…". Never splits a UTF-8 character.
std::string FittedNoteText(std::string_view text, const Fits& fits);

// How long the note after a decode stays, in milliseconds.
inline constexpr int kNoteShownMs = 6000;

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
