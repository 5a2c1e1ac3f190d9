// SPDX-License-Identifier: MIT
// What the window makes of its command line where no toolkit parser is at
// hand (the Win32 window): a file to open, or help and version in a box.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace form {

enum class StartAction {
  kOpenWindow,     // open the window, with the file (if any) taken as chosen
  kShowHelp,       // show the usage and end with success
  kShowVersion,    // show the version and end with success
  kRefuseOption,   // show that the option is unknown, with the usage, and end with kUsageExitCode
};

struct StartRequest {
  StartAction action = StartAction::kOpenWindow;
  std::string file;    // kOpenWindow: the file to open, empty for none
  std::string option;  // kRefuseOption: the argument refused
};

// Exit status of a refused command line, as the command-line tool's.
inline constexpr int kUsageExitCode = 2;

// The first argument after the program's name (arguments[0]) decides, the
// rest are ignored: "/?", "-?", "-h", "--help" ask for help, "--version" for
// the version; any other argument that starts with "-" (not "-" alone) and
// is not an existing file is refused. A "/" starts a path as often as an
// option, so only "/?" is one. isExistingFile: whether a file or folder of
// that name exists.
StartRequest ReadStartArguments(const std::vector<std::string>& arguments,
                                const std::function<bool(const std::string&)>& isExistingFile);

// The usage shown for kShowHelp and under a refused option; program is the
// executable's name as typed.
std::string WindowUsageText(std::string_view program);
// The version box's text (the About box's first line, copyright and licence).
std::string WindowVersionText();
// The line that says which option is refused.
std::string UnknownOptionText(std::string_view option);

}  // namespace form
