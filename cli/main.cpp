// SPDX-License-Identifier: MIT
// xordecode-cli: the decode operation from the command line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "decoding/decode_file.h"
#include "decoding/key_guess_file.h"
#include "platform/file_io.h"
#include "platform/path_delimiters.h"
#include "platform/process.h"
#include "rules/key_rules.h"
#include "rules/messages.h"
#include "rules/path_text.h"
#include "version.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kProgram = "xordecode-cli";

// Every message of the program goes out here, as shell tools print theirs:
// "xordecode-cli: text" or "xordecode-cli: text: path".
// Control characters in them (the key text and file names are the user's
// own) are shown escaped.
void PrintError(const std::string& message, const std::string& path = {}) {
  std::cerr << kProgram << ": " << decoding::EscapeControlCharacters(message);
  if (!path.empty()) std::cerr << ": " << decoding::EscapeControlCharacters(path);
  std::cerr << '\n';
}

// A wrong command line: what is wrong, then where to read how it goes.
int UsageError(const std::string& message) {
  std::istringstream lines(message);
  for (std::string line; std::getline(lines, line);) PrintError(line);
  std::cerr << "Try '" << kProgram << " --help' for more information.\n";
  return kExitUsage;
}

// The reason standard output first failed, 0 while it has not: the stream
// itself keeps only that it failed.
int gOutputError = 0;

// Puts text on standard output at once, so that a failure is seen with its
// reason.
void PrintOut(const std::string& text) {
  errno = 0;
  std::cout << text << std::flush;
  if (!std::cout && gOutputError == 0) gOutputError = errno != 0 ? errno : EIO;
}

// Output that could not be written (a full disk, a closed descriptor) fails
// the program as it fails echo: said on standard error, exit status 1.
// Returns status otherwise.
int FinishStandardOutput(int status) {
  PrintOut({});
  if (gOutputError == 0) return status;
  PrintError(std::string(decoding::kWriteFileErrorPrefix) +
             decoding::fileio::SystemErrorText(std::error_code(gOutputError, std::generic_category())));
  return status == 0 ? kExitFailure : status;
}

// How to decode several files, in the platform's own shell.
#ifdef _WIN32
constexpr std::string_view kSeveralFilesLoop = "for %f in (*.bin) do xordecode-cli -o \"%f.out\" 5A \"%f\"";
#else
constexpr std::string_view kSeveralFilesLoop = "for f in *.bin; do xordecode-cli -o \"$f.out\" KEY \"$f\"; done";
#endif

// Both forms first, KEY and SOURCE required; no parser's type tags.
constexpr const char* kHelp =
    "Usage: xordecode-cli [-o OUTPUT] KEY SOURCE\n"
    "       xordecode-cli --guess SOURCE... [--top N]\n"
    "\n"
    "Decodes SOURCE by XOR-ing every byte with the key byte given as hexadecimal\n"
    "text (the same command encodes). The output is \"decode\" + SOURCE's extension\n"
    "in the current directory unless -o says otherwise.\n"
    "\n"
    "  KEY                  key as hexadecimal digits, e.g. 5A (only the low byte is used)\n"
    "  SOURCE               file to decode; \"-\" reads standard input\n"
    "  -o, --output OUTPUT  output file; \"-\" writes to standard output\n"
    "  --guess SOURCE...    instead of decoding, rank the likely keys of each encoded\n"
    "                       file (\"-\": standard input)\n"
    "  --top N              how many keys --guess lists, 1 to 256 (default 3)\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n";

// --top's count: digits only, read as decimal (the option parser would take
// "010" as octal and "0x10" as hexadecimal).
std::string DecimalCount(std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return "Value " + text + " is not a decimal number";
  text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
  return {};
}

// A progress line on stderr, only when it is a terminal and the work has
// lasted long enough for the user to wonder. Where the terminal does not
// take "erase to the end of the line" (older Windows consoles would show it
// as "←[K"), blanks overwrite what was there.
class ProgressLine {
 public:
  ProgressLine()
      : enabled_(decoding::platform::StandardErrorIsTerminal()),
        erases_(enabled_ && decoding::platform::StandardErrorErasesLines()),
        start_(Clock::now()) {}
  ~ProgressLine() { Clear(); }

  // Removes the line so that other output starts on a clean one.
  void Clear() {
    if (shown_) Show({});
    if (!erases_ && shownLength_ > 0) std::fputs("\r", stderr);
    shown_ = false;
    shownLength_ = 0;
  }

  bool operator()(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return true;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return true;
    last_ = now;
    shown_ = true;
    constexpr double kMiB = 1024.0 * 1024.0;
    char line[96];
    if (total > 0)
      std::snprintf(line, sizeof line, "%3d%%  %.0f of %.0f MiB", static_cast<int>(done * 100 / total),
                    static_cast<double>(done) / kMiB, static_cast<double>(total) / kMiB);
    else
      std::snprintf(line, sizeof line, "%.0f MiB", static_cast<double>(done) / kMiB);
    Show(line);
    return true;
  }

 private:
  // Puts text in place of the line shown so far.
  void Show(const std::string& text) {
    if (erases_) {
      std::fprintf(stderr, "\r\033[K%s", text.c_str());
      return;
    }
    const std::size_t blanks = shownLength_ > text.size() ? shownLength_ - text.size() : 0;
    std::fprintf(stderr, "\r%s%s", text.c_str(), std::string(blanks, ' ').c_str());
    shownLength_ = text.size() + blanks;
  }

  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool erases_;
  bool shown_ = false;
  std::size_t shownLength_ = 0;  // characters on the line, where blanks erase it
  Clock::time_point start_;
  Clock::time_point last_{};
};

// True when text would be taken as a key.
bool IsKeyText(const std::string& text) {
  try {
    decoding::ParseKeyText(text);
    return true;
  } catch (const decoding::ConversionError&) {
    return false;
  }
}

// --guess: the ranked keys for each source as "RANK  KEY  CONFIDENCE  WHAT"
// rows, under the source's name when there are several. A source that cannot
// be read is reported and the others still ranked.
int RunGuess(const std::vector<std::string>& sources, std::size_t top) {
  const bool several = sources.size() > 1;
  int status = 0;
  for (std::size_t n = 0; n < sources.size(); ++n) {
    const std::string& source = sources[n];
    const auto prefix = decoding::ReadPrefix(source == "-" ? std::nullopt : std::optional(source), decoding::kGuessPrefixSize,
                                             [](const std::string& message, const std::string& path) { PrintError(message, path); },
                                             decoding::SourceKind::kFileOrStream);
    if (!prefix) {
      status = kExitFailure;
      continue;
    }
    std::ostringstream rows;
    if (several) rows << (n > 0 ? "\n" : "") << decoding::EscapeControlCharacters(source) << ":\n";
    if (prefix->empty()) {
      // Every key "decodes" no bytes equally well: no row would mean anything.
      PrintOut(rows.str());
      PrintError((several ? source + ": " : std::string()) + "The file is empty: there is no key to guess.");
      continue;
    }
    const auto ranking = decoding::GuessKey(*prefix);
    for (std::size_t i = 0; i < top && i < ranking.size(); ++i) {
      const auto& c = ranking[i];
      rows << i + 1 << "  " << decoding::KeyText(c.key) << "  " << decoding::ConfidenceName(c.confidence)
           << std::string(6 - decoding::ConfidenceName(c.confidence).size(), ' ') << "  " << c.what << '\n';
    }
    // Before the note, which follows its rows on a terminal.
    PrintOut(rows.str());
    if (!decoding::IsConfidentGuess(ranking)) {
      PrintError((several ? source + ": " : std::string()) +
                 "No confident guess: the data may be compressed or encrypted, or not XOR-ed with one byte.");
    }
  }
  return status;
}

// The decode itself; what the program's exit status becomes is main's.
decoding::DecodeStatus RunDecode(const std::optional<std::string>& sourcePath,
                                 const std::optional<std::string>& outputPath, const std::string& key,
                                 decoding::OutputName outputName) {
  ProgressLine progress;
  // A failed file operation names its file the usual way, "text: path".
  auto printError = [&progress](const std::string& message, const std::string& path = {}) {
    progress.Clear();
    PrintError(message, path);
  };
  decoding::DecodeCallbacks callbacks{[&printError](const std::string& message, const std::string& path) { printError(message, path); },
                                     std::ref(progress)};
  decoding::platform::InstallStopHandlers();
  try {
    return decoding::DecodeFileTo(sourcePath, outputPath, key, callbacks, outputName, decoding::SourceKind::kFileOrStream);
  } catch (const decoding::ConversionError& e) {
    printError(decoding::DisplayText(e.what()));
    PrintError(std::string(decoding::kKeyHintText));
  } catch (...) {
    printError(decoding::DisplayText(decoding::CaughtExceptionText()));
  }
  return decoding::DecodeStatus::kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::error_code ec = decoding::platform::HoldClosedStandardStreams()) {
    PrintError(std::string(decoding::kCreateFileErrorPrefix) + decoding::fileio::SystemErrorText(ec));
    return kExitFailure;
  }
  CLI::App app{"", kProgram};
  std::string output;
  std::string key;
  std::vector<std::string> sources;
  std::vector<std::string> guessSources;
  std::size_t top = 3;
  auto* outputOption = app.add_option("-o,--output", output)->type_name("OUTPUT");
  auto* keyOption = app.add_option("KEY", key);
  auto* sourceOption = app.add_option("SOURCE", sources);
  auto* guessOption = app.add_option("--guess", guessSources)->expected(1, CLI::detail::expected_max_vector_size)->type_name("SOURCE");
  app.add_option("--top", top)
      ->type_name("N")
      // Unnamed checks: their names would show as type tags in messages.
      ->transform(CLI::Validator(DecimalCount, ""))
      ->check(CLI::Range(1, 256).description(""))
      ->needs(guessOption);
  guessOption->excludes(outputOption)->excludes(keyOption)->excludes(sourceOption);
  // "/dir/file" is a path, not a Windows-style option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("xordecode-cli ") + XORDECODE_VERSION + "\n" + XORDECODE_COPYRIGHT +
                                         "\nLicence: " + XORDECODE_LICENSE);

  decoding::platform::UseConsoleText();
  try {
    // The parser takes them last first.
    std::vector<std::string> args = decoding::platform::Utf8Arguments(argc, argv);
    // An attached empty value ("--output=") is that empty value; the parser
    // would take the next argument for it.
    for (auto arg = args.begin(); arg != args.end() && *arg != "--"; ++arg)
      if (*arg == "--output=" || *arg == "--guess=" || *arg == "--top=") {
        arg->pop_back();
        arg = args.insert(arg + 1, std::string());
      }
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    PrintOut(kHelp);
    return FinishStandardOutput(0);
  } catch (const CLI::CallForVersion& e) {
    PrintOut(e.what() + std::string("\n"));
    return FinishStandardOutput(0);
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }

  if (guessOption->count() != 0) {
    try {
      return FinishStandardOutput(RunGuess(guessSources, top));
    } catch (...) {
      PrintError(decoding::DisplayText(decoding::CaughtExceptionText()));
      return kExitFailure;
    }
  }

  // An empty name is a mistake, not a request for the default one.
  if (outputOption->count() > 0 && output.empty()) {
    return UsageError("--output: the output name is empty");
  }

  // KEY and SOURCE are required unless --guess stands in for them.
  if (keyOption->count() == 0) return UsageError("KEY and SOURCE are required");
  if (sources.empty()) return UsageError("SOURCE is required");
  // Every output would get the one name (-o, or decode + a shared extension)
  // and each decode would replace the one before.
  if (sources.size() > 1)
    return UsageError(std::to_string(sources.size()) +
                      " SOURCE files given: one run decodes one file, as the outputs would overwrite one another\n"
                      "for several files use a loop, e.g. " + std::string(kSeveralFilesLoop));
  const std::string& source = sources.front();
  // "xordecode-cli plain.txt 5A" would otherwise look for a file named 5A.
  if (!IsKeyText(key) && IsKeyText(source)) return UsageError("the key comes first: xordecode-cli KEY SOURCE");

  const std::optional<std::string> sourcePath = source == "-" ? std::nullopt : std::optional(source);
  std::optional<std::string> outputPath;
  const auto outputName = output.empty() ? decoding::OutputName::kDefault : decoding::OutputName::kGiven;
  if (output.empty())
    outputPath = decoding::DecodedFileName(source, decoding::platform::kNativePathDelimiters);
  else if (output != "-")
    outputPath = output;

  // Returning only after the decode has cleaned up: its output and
  // progress line are gone by now.
  switch (RunDecode(sourcePath, outputPath, key, outputName)) {
    case decoding::DecodeStatus::kDone:
      return 0;
    case decoding::DecodeStatus::kCancelled:
      return decoding::platform::EndAsStopped();
    case decoding::DecodeStatus::kFailed:
      break;
  }
  return kExitFailure;
}
