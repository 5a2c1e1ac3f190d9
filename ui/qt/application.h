// SPDX-License-Identifier: MIT
// The application object: it titles the program after its executable and
// shows every error that escapes an event handler (the form shows its
// commands' own), after which the program goes on.
#pragma once

#include <QApplication>
#include <QString>

// The program's title (form::ApplicationTitle with Qt's case mapping).
QString ApplicationTitle(const QString& exeFilePath);

class DecoderApplication : public QApplication {
 public:
  DecoderApplication(int& argc, char** argv);

  // Delivers the event; an exception escaping its handler ends only that
  // handler and is shown in the error display.
  bool notify(QObject* receiver, QEvent* event) override;

  // The error display: text under the application title, critical icon, OK.
  static void ShowError(const QString& text);
};
