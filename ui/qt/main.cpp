// SPDX-License-Identifier: MIT
// Start-up and shutdown: one window, the event loop, exit code 0 once the
// window is closed. Command-line arguments are not read (Qt's own aside).
#include "ui/qt/application.h"
#include "ui/qt/form1_window.h"

int main(int argc, char* argv[]) {
  DecoderApplication application(argc, argv);
  Form1Window Form1;
  Form1.show();
  return application.exec();
}
