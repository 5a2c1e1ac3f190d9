#include "ui/application.h"

#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QMessageBox>

#include <exception>
#include <new>

#include "decoding/messages.h"

QString ApplicationTitle(const QString& exeFilePath) {
  QString title = QFileInfo(exeFilePath).fileName();
  const qsizetype dot = title.indexOf(u'.');
  if (dot >= 0) title.truncate(dot);
  // The first character stays as it is, even when it is a surrogate pair.
  const qsizetype first = (title.size() > 1 && title.at(0).isHighSurrogate()) ? 2 : 1;
  if (title.size() > first) title = title.left(first) + title.mid(first).toLower();
  return title;
}

DecoderApplication::DecoderApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The resources live in a static library; nothing else pulls them in.
  Q_INIT_RESOURCE(xordecode);
  setApplicationName(ApplicationTitle(applicationFilePath()));
  setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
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
  } catch (const std::bad_alloc&) {
    ShowError(QString::fromStdString(decoding::DisplayText("Out of memory")));
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(decoding::DisplayText(e.what())));
  } catch (...) {
    ShowError(QString::fromStdString(decoding::DisplayText("Unknown error")));
  }
  return true;  // the event reached its handler, which ended early
}

void DecoderApplication::ShowError(const QString& text) {
  QMessageBox::critical(nullptr, applicationName(), text);
}
