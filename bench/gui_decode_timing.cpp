// SPDX-License-Identifier: MIT
// Times "Create File" in the real window against xordecode-cli on the same
// file, alternating runs, and prints medians and their ratio. The window runs
// on Qt's offscreen platform unless a display is chosen.
// Usage: gui_decode_timing XORDECODE_CLI SOURCE [ROUNDS]
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/qt/form1_window.h"
#include "ui/qt/application.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  DecoderApplication application(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s XORDECODE_CLI SOURCE [ROUNDS]\n", argv[0]);
    return 2;
  }
  const QString cli = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  const QFileInfo source(QString::fromLocal8Bit(argv[2]));
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  const QString output = source.absolutePath() + "/decode." + source.suffix();

  Form1Window form;
  form.show();
  // As after choosing the file in the dialog: its folder is the current one.
  SourceFileName = source.absoluteFilePath().toStdString();
  QDir::setCurrent(source.absolutePath());
  form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("5A"));

  auto timeWindow = [&] {
    QFile::remove(output);
    QElapsedTimer clock;
    clock.start();
    form.Form().Button1Click();
    return clock.nsecsElapsed() / 1e9;
  };
  auto timeCommand = [&] {
    QFile::remove(output);
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(cli, {QStringLiteral("5A"), source.absoluteFilePath()});
    return clock.nsecsElapsed() / 1e9;
  };

  std::vector<double> window, command;
  // Round -1 is a warm-up: on a virtual machine the first touch of memory that
  // the file system has not used yet costs far more than any later one. The
  // order alternates so that neither side always follows the other.
  for (int r = -1; r < rounds; ++r) {
    double windowSeconds = 0, commandSeconds = 0;
    if (r % 2 == 0) {
      windowSeconds = timeWindow();
      commandSeconds = timeCommand();
    } else {
      commandSeconds = timeCommand();
      windowSeconds = timeWindow();
    }
    if (r < 0) continue;
    window.push_back(windowSeconds);
    command.push_back(commandSeconds);
  }
  QFile::remove(output);
  const double gui = Median(window), cliTime = Median(command);
  std::printf("| %s | window %.1f ms | xordecode-cli %.1f ms | window / cli %.3f x | %d rounds |\n",
              qPrintable(source.fileName()), gui * 1000, cliTime * 1000, gui / cliTime, rounds);
  return 0;
}
