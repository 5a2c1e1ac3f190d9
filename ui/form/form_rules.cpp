// SPDX-License-Identifier: MIT
#include "ui/form/form_rules.h"

#include <algorithm>
#include <cstdlib>

#include "platform/path_delimiters.h"
#include "rules/path_text.h"
#include "version.h"

namespace form {

namespace {

// Length of the UTF-8 sequence that starts with lead (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string ApplicationTitle(std::string_view exeFilePath, const LowerCase& lower) {
  std::string_view title = decoding::FileNameOf(exeFilePath, decoding::platform::kNativePathDelimiters);
  title = title.substr(0, title.find('.'));
  if (title.empty()) return {};
  // The first character stays as it is, however many bytes it takes.
  const std::size_t first = std::min(SequenceLength(static_cast<unsigned char>(title[0])), title.size());
  return std::string(title.substr(0, first)) + lower(title.substr(first));
}

std::string SystemErrorBoxText(std::string_view message, std::string_view path) {
  std::string text(message);
  if (!path.empty()) {
    text += '\n';
    text += path;
  }
  return text;
}

int ProgressPercent(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return -1;
  // done * 100 would overflow only beyond 180 PB; divide first for those.
  const std::uint64_t percent = total > UINT64_MAX / 100 ? done / (total / 100) : done * 100 / total;
  return static_cast<int>(std::min<std::uint64_t>(percent, 100));
}

std::string GuessQuestionText(const std::vector<decoding::KeyCandidate>& ranking) {
  if (ranking.empty() || ranking.front().confidence == decoding::GuessConfidence::kHigh) return {};
  auto describe = [](const decoding::KeyCandidate& c) {
    return decoding::KeyText(c.key) + " (" + std::string(decoding::ConfidenceName(c.confidence)) +
           " confidence) decodes the file to: " + c.what;
  };
  std::string text = "This key is not a sure guess.\nKey " + describe(ranking.front());
  if (ranking.size() > 1) text += "\nRunner-up: " + describe(ranking[1]);
  return text + "\n\nUse key " + decoding::KeyText(ranking.front().key) + "?";
}

bool ContinuesMultiClick(const MousePress& earlier, const MousePress& next, const DoubleClickLimits& limits) {
  const std::int64_t dt = next.timeMs - earlier.timeMs;
  // A clock that went back (or wrapped) ends the multi-click.
  return dt >= 0 && dt < limits.timeMs && std::abs(next.x - earlier.x) <= limits.maxDx &&
         std::abs(next.y - earlier.y) <= limits.maxDy;
}

bool ProgressTiming::Due(std::int64_t nowMs) {
  if (nowMs < nextMs_) return false;
  nextMs_ = nowMs + kUpdateIntervalMs;
  return true;
}

std::string SizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  int unit = 0;
  std::uint64_t scale = 1024;
  while (unit + 1 < 6 && bytes / scale >= 1024) {
    scale *= 1024;
    ++unit;
  }
  const std::uint64_t whole = bytes / scale;
  std::string text = std::to_string(whole);
  if (whole < 10) {
    // The tenths, cut; scale is at most 2^60, so times 10 stays in range.
    const std::uint64_t tenths = (bytes % scale) * 10 / scale;
    if (tenths != 0) {
      text += '.';
      text += std::to_string(tenths);
    }
  }
  text += ' ';
  text += kUnits[unit];
  return text;
}

std::string WroteNoteText(std::string_view fileName, std::uint64_t bytes, std::string_view folder) {
  return "Wrote " + std::string(fileName) + " (" + SizeText(bytes) + ") in " + std::string(folder);
}

std::string FittedNoteText(std::string_view text, const Fits& fits) {
  if (fits(text)) return std::string(text);
  static constexpr std::string_view kEllipsis = "\u2026";
  auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  // The largest n in [0, limit) for which fits(make(n)), given that make(0)
  // fits and make(limit) does not (the shorter, the likelier it fits).
  auto largest = [&](std::size_t limit, const std::function<std::string(std::size_t)>& make) {
    std::size_t good = 0, bad = limit;
    while (bad - good > 1) {
      const std::size_t mid = good + (bad - good) / 2;
      (fits(make(mid)) ? good : bad) = mid;
    }
    return make(good);
  };
  const std::size_t in = text.rfind(" in ");
  if (in != std::string_view::npos) {
    const std::string_view head = text.substr(0, in + 4), folder = text.substr(in + 4);
    // head, "…" and the last `keep` bytes of folder, from a character's start.
    auto folderEnd = [&](std::size_t keep) {
      std::size_t start = folder.size() - keep;
      while (start < folder.size() && isContinuation(folder[start])) ++start;
      return std::string(head) + std::string(kEllipsis) + std::string(folder.substr(start));
    };
    if (fits(folderEnd(0))) return largest(folder.size(), folderEnd);
  }
  // The first `keep` bytes of text, to a character's end, and "…".
  auto textStart = [&](std::size_t keep) {
    while (keep > 0 && keep < text.size() && isContinuation(text[keep])) --keep;
    return std::string(text.substr(0, keep)) + std::string(kEllipsis);
  };
  return largest(text.size(), textStart);
}

std::string AboutText() {
  return std::string("xordecode ") + XORDECODE_VERSION + "\nDecodes a file by XOR with a one-byte key.\n\n" +
         XORDECODE_COPYRIGHT + "\nLicence: " + XORDECODE_LICENSE;
}

}  // namespace form
