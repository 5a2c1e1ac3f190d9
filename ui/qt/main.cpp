// SPDX-License-Identifier: MIT
// Start-up and shutdown: one window, the event loop, exit code 0 once the
// window is closed. A file named on the command line (a desktop entry's %f,
// "Open with") is taken as one chosen in the dialog; further names (and Qt's
// own options) are ignored. --help and --version print instead of opening
// the window; any other option is refused (command_line.h).
#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

#include "ui/qt/application.h"
#include "ui/qt/command_line.h"
#include "ui/qt/form1_window.h"

int main(int argc, char* argv[]) {
  DecoderApplication application(argc, argv);
  const CommandLineAnswer answer = ReadCommandLine(QCoreApplication::arguments());
  if (!answer.openWindow) {
    std::FILE* out = answer.toStandardOutput ? stdout : stderr;
    std::fputs(answer.text.toLocal8Bit().constData(), out);
    return std::fflush(out) == 0 ? answer.exitCode : 1;
  }
  Form1Window Form1;
  if (!answer.file.isEmpty()) Form1.Form().OpenFile(QFile::encodeName(answer.file).toStdString());
  Form1.show();
  return application.exec();
}
