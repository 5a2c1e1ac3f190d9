// SPDX-License-Identifier: MIT
#include "ui/qt/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "ui/form/start_arguments.h"

namespace {

// Maps the argument list to an answer: a file for the window, or text to print with an exit
// status. ReadCommandLine first looks for an existing file with a leading dash, then lets the
// parser judge, and only then asks which options are set.
CommandLineAnswer Open(const QString& file) {
  CommandLineAnswer answer;
  answer.file = file;
  return answer;
}

// The defaults describe success; the failed parse overrides both.
CommandLineAnswer Print(const QString& text, bool toStandardOutput = true, int exitCode = 0) {
  CommandLineAnswer answer;
  answer.openWindow = false;
  answer.text = text;
  answer.toStandardOutput = toStandardOutput;
  answer.exitCode = exitCode;
  return answer;
}

}  // namespace

CommandLineAnswer ReadCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // "-missing.bin" is one unknown option, not eleven.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QStringLiteral("Opens the window that decodes a file by XOR with a one-byte key."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The file to decode, taken as chosen in the window."),
                               QStringLiteral("[file]"));

  // "-notes.bin" that exists is the file, not a bundle of options.
  if (arguments.size() > 1) {
    const QString& first = arguments.at(1);
    // These words stay options even when a file has such a name.
    const bool asksForHelpOrVersion = QStringList{"-h", "--help", "--help-all", "-v", "--version"}.contains(first);
    // Returning here bypasses the parser, so later arguments go unchecked.
    if (first.startsWith('-') && !asksForHelpOrVersion && QFileInfo::exists(first)) return Open(first);
  }
  // parse() reports failure to the caller, where process() would print and exit by itself.
  if (!parser.parse(arguments))
    return Print(parser.errorText() + "\n\n" + parser.helpText(), false, form::kUsageExitCode);
  // addHelpOption() returns only the help option, so "help-all" is asked for by name. Help wins
  // when version is given too.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) return Print(parser.helpText());
  if (parser.isSet(version)) return Print(QString::fromStdString(form::WindowVersionText()) + "\n");
  const QStringList files = parser.positionalArguments();
  return Open(files.isEmpty() ? QString() : files.first());
}
