// SPDX-License-Identifier: MIT
#include "ui/form/start_arguments.h"

#include "version.h"

namespace form {

// Turns the first command-line argument into a request and supplies the texts that answer it. The
// tests run in order: an exact help or version word wins before isExistingFile is asked, and what
// no test catches becomes the file to open.
StartRequest ReadStartArguments(const std::vector<std::string>& arguments,
                                const std::function<bool(const std::string&)>& isExistingFile) {
  if (arguments.size() < 2) return {};
  const std::string& first = arguments[1];
  if (first == "/?" || first == "-?" || first == "-h" || first == "--help") return {StartAction::kShowHelp, {}, {}};
  if (first == "--version") return {StartAction::kShowVersion, {}, {}};
  // The size test lets a lone "-" through as a file name and keeps first[0] off an empty argument,
  // which opens the window with no file.
  if (first.size() > 1 && first[0] == '-' && !isExistingFile(first)) return {StartAction::kRefuseOption, {}, first};
  return {StartAction::kOpenWindow, first, {}};
}

std::string WindowUsageText(std::string_view program) {
  return "Usage: " + std::string(program) +
         " [FILE]\n\n"
         "Opens the window that decodes a file by XOR with a one-byte key;\n"
         "FILE, if given, is taken as the file to decode.\n\n"
         "  /?, --help    show this help\n"
         "  --version     show the version";
}

std::string WindowVersionText() {
  return std::string("xordecode ") + XORDECODE_VERSION + "\n" + XORDECODE_COPYRIGHT + "\nLicence: " + XORDECODE_LICENSE;
}

std::string UnknownOptionText(std::string_view option) { return "Unknown option '" + std::string(option) + "'."; }

}  // namespace form
