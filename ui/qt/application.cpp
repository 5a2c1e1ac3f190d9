// SPDX-License-Identifier: MIT
#include "ui/qt/application.h"

#include <QDir>
#include <QFont>
#include <QIcon>
#include <QMessageBox>

#include <string_view>

#include "rules/messages.h"
#include "ui/form/form_rules.h"

QString ApplicationTitle(const QString& exeFilePath) {
  // Qt's case mapping covers all of Unicode, beyond the rule's ASCII default.
  auto lower = [](std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
  };
  return QString::fromStdString(form::ApplicationTitle(QDir::toNativeSeparators(exeFilePath).toStdString(), lower));
}

DecoderApplication::DecoderApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The resources live in a static library; nothing else pulls them in.
  Q_INIT_RESOURCE(xordecode);
  setApplicationName(ApplicationTitle(applicationFilePath()));
  setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
  // Wayland shells match the window to its installed org.xordecode.xordecode.desktop (name, icon) by this.
  setDesktopFileName(QStringLiteral("org.xordecode.xordecode"));
  // The form is laid out for "MS Sans Serif", which is narrower than the
  // usual sans-serif faces: where it is missing, a narrow face keeps the
  // label's text from being cut off.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans Narrow"),
                              QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("Arial Narrow")});
}

bool DecoderApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowError(QString::fromStdString(decoding::DisplayText(decoding::CaughtExceptionText())));
  }
  return true;  // the event reached its handler, which ended early
}

void DecoderApplication::ShowError(const QString& text) {
  // Over the window the error came from, where there is one.
  QMessageBox::critical(activeWindow(), applicationName(), text);
}
