// xordecode-cli: the decode operation from the command line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "decoding/decode_file.h"
#include "decoding/file_io.h"
#include "decoding/key_guess_file.h"
#include "decoding/key_rules.h"
#include "decoding/messages.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <io.h>
#include <shellapi.h>

#include "decoding/win32_text.h"
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

volatile std::sig_atomic_t gSignal = 0;

// Ctrl-C or a termination request stops the decode wherever it waits, so
// that the old output stays and no temporary file is left; a second one
// ends the process at once.
extern "C" void OnInterrupt(int signal) {
  gSignal = signal;
  decoding::fileio::RequestInterrupt();
#if defined(_WIN32)
  std::signal(signal, SIG_DFL);
#endif
}

// INT, TERM, HUP and PIPE all mean "stop": none may restart a blocked call.
// One ignored when the program started (nohup, a background job) stays
// ignored: whoever started it asked for that.
void InstallInterruptHandlers() {
  decoding::fileio::PrepareInterruptRequests();
#if defined(_WIN32)
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#else
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
#endif
}

// Ends the process the way the stopping signal would have, once the decode
// has cleaned up: a shell then stops a loop over this program on Ctrl-C, as
// it does when the signal kills a program outright. Returns (with the
// status a shell shows for it) where the signal cannot end the process.
int DieOfInterruptingSignal() {
  const int status = gSignal != 0 ? 128 + gSignal : kExitInterrupted;
#if !defined(_WIN32)
  if (gSignal != 0) {
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(gSignal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, gSignal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(gSignal);
  }
#endif
  return status;
}

// Control characters of a message (the key text and file names are the
// user's own) shown as \xHH, so that none reaches the terminal raw.
std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

// Every message of the program goes out here: "text" or "text: path".
void PrintError(const std::string& message, const std::string& path = {}) {
  std::cerr << Printable(message);
  if (!path.empty()) std::cerr << ": " << Printable(path);
  std::cerr << '\n';
}

// A command-line error, whose text may quote any argument; the lines of the
// message stay lines.
int ExitOnUsageError(const CLI::App& app, const CLI::ParseError& e) {
  std::ostringstream out, err;
  app.exit(e, out, err);
  std::cout << out.str();
  std::istringstream lines(err.str());
  for (std::string line; std::getline(lines, line);) PrintError(line);
  return kExitUsage;
}

// --top's count: digits only, read as decimal (the option parser would take
// "010" as octal and "0x10" as hexadecimal).
std::string DecimalCount(std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return "Value " + text + " is not a decimal number";
  text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
  return {};
}

bool StandardErrorIsTerminal() {
#if defined(_WIN32)
  return ::_isatty(::_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

#if defined(_WIN32)
// The arguments as UTF-8, whatever the ANSI code page; in the reversed order
// that CLI::App::parse takes.
std::vector<std::string> Utf8ArgumentsReversed() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = count - 1; i >= 1; --i) args.push_back(decoding::win32::Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}
#endif

// A progress line on stderr, only when it is a terminal and the work has
// lasted long enough for the user to wonder.
class ProgressLine {
 public:
  ProgressLine() : enabled_(StandardErrorIsTerminal()), start_(Clock::now()) {}
  ~ProgressLine() { Clear(); }

  // Removes the line so that other output starts on a clean one.
  void Clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

  bool operator()(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return true;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return true;
    last_ = now;
    shown_ = true;
    constexpr double kMiB = 1024.0 * 1024.0;
    if (total > 0)
      std::fprintf(stderr, "\r\033[K%3d%%  %.0f of %.0f MiB", static_cast<int>(done * 100 / total),
                   static_cast<double>(done) / kMiB, static_cast<double>(total) / kMiB);
    else
      std::fprintf(stderr, "\r\033[K%.0f MiB", static_cast<double>(done) / kMiB);
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point last_{};
};

// --guess: the ranked keys for source as "RANK  KEY  CONFIDENCE  WHAT" rows.
int RunGuess(const std::string& source, std::size_t top) {
  const auto ranking = decoding::GuessKeyOfFile(source == "-" ? std::nullopt : std::optional(source),
                                                [](const std::string& message, const std::string& path) { PrintError(message, path); });
  if (!ranking) return kExitFailure;
  for (std::size_t i = 0; i < top && i < ranking->size(); ++i) {
    const auto& c = (*ranking)[i];
    std::cout << i + 1 << "  " << decoding::KeyText(c.key) << "  " << decoding::ConfidenceName(c.confidence)
              << std::string(6 - decoding::ConfidenceName(c.confidence).size(), ' ') << "  " << c.what << '\n';
  }
  if (!decoding::IsConfidentGuess(*ranking))
    PrintError("No confident guess: the data may be compressed or encrypted, or not XOR-ed with one byte.");
  return 0;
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
  InstallInterruptHandlers();
  try {
    return decoding::DecodeFileTo(sourcePath, outputPath, key, callbacks, outputName);
  } catch (const std::bad_alloc&) {
    printError(decoding::DisplayText("Out of memory"));
  } catch (const std::exception& e) {
    printError(decoding::DisplayText(e.what()));
  }
  return decoding::DecodeStatus::kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Decodes SOURCE by XOR-ing every byte with the key byte given as hexadecimal\n"
      "text (the same command encodes). The output is \"decode\" + SOURCE's extension\n"
      "in the current directory unless -o says otherwise.",
      "xordecode-cli"};
  std::string output;
  std::string key;
  std::string source;
  std::string guessSource;
  std::size_t top = 3;
  auto* outputOption = app.add_option("-o,--output", output, "Output file; \"-\" writes to standard output");
  auto* keyOption = app.add_option("KEY", key, "Key as hexadecimal digits, e.g. 5A (only the low byte is used)");
  auto* sourceOption = app.add_option("SOURCE", source, "File to decode; \"-\" reads standard input");
  auto* guessOption = app.add_option("--guess", guessSource,
                                     "Instead of decoding, rank the likely keys of this encoded file (\"-\": standard input)");
  app.add_option("--top", top, "How many keys --guess lists (default 3)")
      ->transform(CLI::Validator(DecimalCount, "DECIMAL"))
      ->check(CLI::Range(1, 256))
      ->needs(guessOption);
  guessOption->excludes(outputOption)->excludes(keyOption)->excludes(sourceOption);
  // "/dir/file" is a path, not a Windows-style option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("xordecode-cli ") + XORDECODE_VERSION);

  try {
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    std::vector<std::string> args = Utf8ArgumentsReversed();
    app.parse(args);
#else
    app.parse(argc, argv);
#endif
    // KEY and SOURCE are required unless --guess stands in for them.
    if (guessOption->count() == 0) {
      if (keyOption->count() == 0) throw CLI::RequiredError("KEY");
      if (sourceOption->count() == 0) throw CLI::RequiredError("SOURCE");
    }
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return ExitOnUsageError(app, e);
  }

  if (guessOption->count() != 0) return RunGuess(guessSource, top);

  // An empty name is a mistake, not a request for the default one.
  if (outputOption->count() > 0 && output.empty()) {
    PrintError("--output: the output name is empty");
    return kExitUsage;
  }

  const std::optional<std::string> sourcePath = source == "-" ? std::nullopt : std::optional(source);
  std::optional<std::string> outputPath;
  const auto outputName = output.empty() ? decoding::OutputName::kDefault : decoding::OutputName::kGiven;
  if (output.empty())
    outputPath = decoding::DecodedFileName(source);
  else if (output != "-")
    outputPath = output;

  // Returning only after the decode has cleaned up: its output and
  // progress line are gone by now.
  switch (RunDecode(sourcePath, outputPath, key, outputName)) {
    case decoding::DecodeStatus::kDone:
      return 0;
    case decoding::DecodeStatus::kCancelled:
      return DieOfInterruptingSignal();
    case decoding::DecodeStatus::kFailed:
      break;
  }
  return kExitFailure;
}
