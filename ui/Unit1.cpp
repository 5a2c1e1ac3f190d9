#include "ui/Unit1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QMargins>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QStringList>

#include <string>

#include "decoding/decode_file.h"
#include "decoding/messages.h"
#include "ui/decode_progress.h"
#include "ui/window_placement.h"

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

// Room for a window manager's frame around a window not yet shown, whose
// frame is still unknown: a title bar and thin borders, generously.
constexpr QMargins kFrameAllowance(8, 32, 8, 8);

QRect AvailableArea(const QWidget& w) {
  const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), OpenDialog1(this) {
  ui.setupUi(this);
  // A top-level widget's position is not applied by setupUi; the form keeps it
  // as a property so that all of the layout stays in Form1.ui. It goes where
  // it was designed unless (at a high scale factor) that is past the screen's edge.
  const QRect area = AvailableArea(*this);
  const QPoint designed = property("designedPosition").toPoint();
  move(area.isEmpty() ? designed
                      : KeptInside(QRect(designed, size().grownBy(kFrameAllowance)), area));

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

  // Beside the window rather than centred over it, where its file list would
  // lie under the buttons that opened it; and no larger than the screen.
  const QRect area = AvailableArea(*this);
  if (!area.isEmpty()) {
    const QMargins frame = isVisible() ? QMargins(geometry().left() - frameGeometry().left(),
                                                  geometry().top() - frameGeometry().top(),
                                                  frameGeometry().right() - geometry().right(),
                                                  frameGeometry().bottom() - geometry().bottom())
                                       : kFrameAllowance;
    QSize size = OpenDialog1.testAttribute(Qt::WA_Resized) ? OpenDialog1.size() : OpenDialog1.sizeHint();
    size = size.boundedTo(area.size().shrunkBy(frame));
    OpenDialog1.resize(size);
    const QRect owner = isVisible() ? frameGeometry() : QRect(pos(), this->size().grownBy(frame));
    OpenDialog1.move(PlaceBeside(size.grownBy(frame), owner, area));
  }

  strayClicks.Guard(&OpenDialog1);
  const int result = OpenDialog1.exec();
  strayClicks.Guard(nullptr);

  // Enter in the name box can leave the name completer's popup open after the
  // dialog has closed; it would take the next click and key press.
  for (QCompleter* completer : OpenDialog1.findChildren<QCompleter*>()) {
    if (completer->popup()) completer->popup()->hide();
  }
  activateWindow();

  if (result != QDialog::Accepted) return false;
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
  if (BlockedByModalWindow() || decoding) return;
  ExecuteOpenDialog();
  ui.Edit2->setText(SourceFileName);  // a cancelled dialog shows the old choice again
}

void TForm1::Button1Click() {
  if (BlockedByModalWindow() || decoding) return;
  if (SourceFileName.isEmpty()) {
    if (ExecuteOpenDialog()) ui.Edit2->setText(SourceFileName);
    return;  // this click only chooses; the next one decodes
  }

  // The progress dialog is not modal: a click queued before the decode began
  // would otherwise run inside it, while its events are handled.
  decoding = true;
  const QScopeGuard done([this] { decoding = false; });
  DecodeProgress progress(this, tr("Decoding %1").arg(QFileInfo(SourceFileName).fileName()));
  // An invalid key raises ConversionError; it is deliberately not caught here
  // but shown by the application's error display.
  decoding::DecodeFile(SourceFileName.toStdString(), ui.Edit1->text().toStdString(),
                       {.reportSystemError = &ShowSystemError, .progress = progress.Callback()});
}
