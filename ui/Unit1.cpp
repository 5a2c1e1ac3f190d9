#include "ui/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include <string>

#include "decoding/decode_file.h"
#include "decoding/messages.h"
#include "ui/decode_progress.h"

QString SourceFileName;

namespace {

// A failed file operation: the prefix and the system's text under the fixed
// caption, and the file that failed on a line of its own, since the same text
// can come from the source or the output. Application-modal, so no second
// decode can start behind it.
void ShowSystemError(const std::string& message, const std::string& path) {
  QString text = QString::fromStdString(message);
  if (!path.empty()) text += u'\n' + QDir::toNativeSeparators(QString::fromStdString(path));
  QMessageBox::critical(nullptr, QString::fromUtf8(decoding::kErrorBoxCaption), text);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), OpenDialog1(this) {
  ui.setupUi(this);
  // A top-level widget's position is not applied by setupUi; the form keeps it
  // as a property so that all of the layout stays in Form1.ui.
  move(property("designedPosition").toPoint());

  // Any name may be confirmed, also one typed for a file that does not exist.
  OpenDialog1.setFileMode(QFileDialog::AnyFile);
  OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);

  // Queued, so that a command runs from the event loop once the click has been
  // handled: an error it raises then reaches the application's error display
  // without unwinding through the button's own mouse handling.
  connect(ui.Button1, &QPushButton::clicked, this, &TForm1::Button1Click, Qt::QueuedConnection);
  connect(ui.Button2, &QPushButton::clicked, this, &TForm1::Button2Click, Qt::QueuedConnection);
}

bool TForm1::ExecuteOpenDialog() {
  // The dialog opens with the last confirmed name filled in, also after a
  // cancelled run in which the user wandered elsewhere.
  if (!SourceFileName.isEmpty()) OpenDialog1.selectFile(QDir::fromNativeSeparators(SourceFileName));
  if (OpenDialog1.exec() != QDialog::Accepted) return false;
  const QStringList chosen = OpenDialog1.selectedFiles();
  if (chosen.isEmpty()) return false;

  SourceFileName = QDir::toNativeSeparators(chosen.first());
  // The output is written to the current directory: beside the chosen file.
  QDir::setCurrent(QFileInfo(chosen.first()).absolutePath());
  return true;
}

namespace {

// A click that was queued before a dialog or message box opened would
// otherwise run behind it: while one is open, the window takes no clicks.
bool BlockedByModalWindow() { return QApplication::activeModalWidget() != nullptr; }

}  // namespace

void TForm1::Button2Click() {
  if (BlockedByModalWindow()) return;
  ExecuteOpenDialog();
  ui.Edit2->setText(SourceFileName);  // a cancelled dialog shows the old choice again
}

void TForm1::Button1Click() {
  if (BlockedByModalWindow()) return;
  if (SourceFileName.isEmpty()) {
    if (ExecuteOpenDialog()) ui.Edit2->setText(SourceFileName);
    return;  // this click only chooses; the next one decodes
  }

  DecodeProgress progress(this, tr("Decoding %1").arg(QFileInfo(SourceFileName).fileName()));
  // An invalid key raises ConversionError; it is deliberately not caught here
  // but shown by the application's error display.
  decoding::DecodeFile(SourceFileName.toStdString(), ui.Edit1->text().toStdString(),
                       {.reportSystemError = &ShowSystemError, .progress = progress.Callback()});
}
