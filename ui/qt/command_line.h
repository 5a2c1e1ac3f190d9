// SPDX-License-Identifier: MIT
// What the window makes of its command line, through Qt's parser: a file to
// open, or the usage or version to print instead of opening the window.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLineAnswer {
  bool openWindow = true;
  QString file;                 // openWindow: the file to take as chosen, empty for none
  QString text;                 // !openWindow: what to print
  bool toStandardOutput = true;  // !openWindow: where to print it (else standard error)
  int exitCode = 0;             // !openWindow: the program's exit status
};

// arguments: QCoreApplication::arguments() (Qt's own options already taken
// out). "-h", "--help" print the usage, "-v", "--version" the version, both to
// standard output with success; an unknown option is refused on standard
// error with the usage. The first file named is opened, the rest ignored; a
// name starting with "-" is a file when one of that name exists.
CommandLineAnswer ReadCommandLine(const QStringList& arguments);
