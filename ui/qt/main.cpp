// SPDX-License-Identifier: MIT
// Start-up and shutdown: one window, the event loop, exit code 0 once the
// window is closed. A file named on the command line (a desktop entry's %f,
// "Open with") is taken as one chosen in the dialog; further arguments (and
// Qt's own) are ignored.
#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include "ui/qt/application.h"
#include "ui/qt/form1_window.h"

int main(int argc, char* argv[]) {
  DecoderApplication application(argc, argv);
  Form1Window Form1;
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1) Form1.Form().OpenFile(QFile::encodeName(arguments.at(1)).toStdString());
  Form1.show();
  return application.exec();
}
