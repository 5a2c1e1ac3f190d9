// SPDX-License-Identifier: MIT
#include "ui/qt/form1_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QMargins>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QShortcut>
#include <QStringList>
#include <QStyleHints>
#include <QTimer>

#include "ui/qt/decode_note.h"
#include "ui/qt/decode_progress.h"
#include "ui/qt/window_placement.h"

namespace {

// Room for a window manager's frame around a window not yet shown, whose
// frame is still unknown: a title bar and thin borders, generously.
constexpr QMargins kFrameAllowance(8, 32, 8, 8);

// Where the open dialog starts in the next run: ~/.config/xordecode/xordecode.conf.
// Named explicitly: the application's name is the window's title, taken from
// the executable's file name.
constexpr char kSettingsName[] = "xordecode";
constexpr char kLastFolderKey[] = "OpenDialog/lastFolder";

QRect AvailableArea(const QWidget& w) {
  const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

Form1Window::Form1Window(QWidget* parent)
    : QWidget(parent),
      OpenDialog1(this),
      form_(*this, QCoreApplication::applicationName().toStdString()),
      presses_(form_) {
  ui.setupUi(this);
  // A label the form marks autoSize is as large as its caption in the font
  // in use (which may be wider than the designed face), from its designed
  // top-left corner.
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->property("autoSize").toBool()) label->adjustSize();
  }
  presses_.SetCreateFileButton(ui.Button1);
  note_ = new DecodeNote(this, ui.Button1);
  // A top-level widget's position is not applied by setupUi; the form keeps it
  // as a property so that all of the layout stays in Form1.ui. It goes where
  // it was designed unless (at a high scale factor) that is past the screen's edge.
  const QRect area = AvailableArea(*this);
  const QPoint designed = property("designedPosition").toPoint();
  move(area.isEmpty() ? designed
                      : KeptInside(QRect(designed, size().grownBy(kFrameAllowance)), area));

  // Any name may be confirmed, also one typed for a file that does not exist.
  OpenDialog1.setFileMode(QFileDialog::AnyFile);
  // In the folder of the last run's file; where that is gone, in the current directory.
  const QString lastFolder =
      QSettings(kSettingsName, kSettingsName).value(kLastFolderKey).toString();
  OpenDialog1.setDirectory(!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir() ? lastFolder : QDir::currentPath());
  OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);

  // Queued, so that a command (which may open a dialog or run a long decode)
  // runs from the event loop once the button has finished handling the click.
  connect(ui.Button1, &QPushButton::clicked, this, [this] { form_.Click(&TForm1::Button1Click); }, Qt::QueuedConnection);
  connect(ui.Button2, &QPushButton::clicked, this, [this] { form_.Click(&TForm1::Button2Click); }, Qt::QueuedConnection);

  // A file dropped anywhere on the window, the boxes included, is the
  // window's: the boxes would take its name as text.
  setAcceptDrops(true);
  ui.Edit1->setAcceptDrops(false);
  ui.Edit2->setAcceptDrops(false);

  ui.Edit1->setToolTip(QString::fromUtf8(form::kKeyBoxTip.data(), form::kKeyBoxTip.size()));
  ui.Button2->setToolTip(QString::fromUtf8(form::kChooseTip.data(), form::kChooseTip.size()));
  ui.Button1->setToolTip(QString::fromUtf8(form::kCreateFileTip.data(), form::kCreateFileTip.size()));
  // Shortcuts no caption shows, so that the layout stays as designed.
  auto* choose = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
  choose->setObjectName(QStringLiteral("ChooseShortcut"));
  connect(choose, &QShortcut::activated, this, [this] { form_.Click(&TForm1::Button2Click); }, Qt::QueuedConnection);
  auto* guess = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  guess->setObjectName(QStringLiteral("GuessKeyShortcut"));
  connect(guess, &QShortcut::activated, this, [this] { form_.Click(&TForm1::GuessKeyClick); }, Qt::QueuedConnection);
  auto* decodeTo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
  decodeTo->setObjectName(QStringLiteral("DecodeToShortcut"));
  connect(decodeTo, &QShortcut::activated, this, [this] { form_.Click(&TForm1::DecodeToClick); }, Qt::QueuedConnection);

  ui.Edit1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui.Edit1, &QLineEdit::customContextMenuRequested, this, &Form1Window::ShowKeyMenu);
  // Shift+F10 opens the menu (below the box) as the Menu key does; X11 maps only the Menu key.
  auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), ui.Edit1, nullptr, nullptr, Qt::WidgetShortcut);
  connect(menuKey, &QShortcut::activated, this, [this] { ShowKeyMenu(QPoint(0, ui.Edit1->height())); });
}

void Form1Window::ShowKeyMenu(const QPoint& pos) {
  QMenu* menu = ui.Edit1->createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSeparator();
  // Each entry with its shortcut beside it, which Qt leaves out of context
  // menus unless asked; the window's own shortcuts run the same commands.
  auto addCommand = [&](std::string_view text, std::string_view shortcut, const char* name, bool enabled,
                        void (TForm1::*command)()) {
    QAction* action = menu->addAction(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(QKeySequence(QString::fromLatin1(shortcut.data(), static_cast<qsizetype>(shortcut.size()))));
    action->setShortcutVisibleInContextMenu(true);
    action->setEnabled(enabled);
    // Queued like the buttons: the command runs once the menu has closed.
    connect(action, &QAction::triggered, this, [this, command] { form_.Click(command); }, Qt::QueuedConnection);
  };
  addCommand(form::kGuessKeyMenuText, form::kGuessKeyShortcut, "GuessKey", TForm1::GuessKeyEnabled(),
             &TForm1::GuessKeyClick);
  addCommand(form::kDecodeToMenuText, form::kDecodeToShortcut, "DecodeTo", true,
             &TForm1::DecodeToClick);
  menu->addSeparator();
  QAction* about = menu->addAction(QString::fromUtf8(form::kAboutMenuText.data(), form::kAboutMenuText.size()));
  about->setObjectName(QStringLiteral("About"));
  connect(about, &QAction::triggered, this, [this] { form_.Click(&TForm1::AboutClick); }, Qt::QueuedConnection);
  menu->popup(ui.Edit1->mapToGlobal(pos));
}

Form1Window::~Form1Window() = default;

std::vector<std::string> Form1Window::DraggedFiles(const QMimeData* mime) {
  std::vector<std::string> files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) return {};
    files.push_back(QFile::encodeName(QDir::toNativeSeparators(url.toLocalFile())).toStdString());
  }
  return files;
}

void Form1Window::dragEnterEvent(QDragEnterEvent* event) {
  if (form_.AcceptsDrop(DraggedFiles(event->mimeData())))
    event->acceptProposedAction();
  else
    event->ignore();
}

void Form1Window::dragMoveEvent(QDragMoveEvent* event) {
  if (form_.AcceptsDrop(DraggedFiles(event->mimeData())))
    event->acceptProposedAction();
  else
    event->ignore();
}

void Form1Window::dropEvent(QDropEvent* event) {
  if (form_.DropFiles(DraggedFiles(event->mimeData()))) {
    event->acceptProposedAction();
    activateWindow();
  } else {
    event->ignore();
  }
}

bool Form1Window::eventFilter(QObject* watched, QEvent* event) {
  // A typed folder path + Enter keeps the dialog open, in that folder, with
  // the path still in the name box and the completer's popup over the
  // dialog. Once the dialog has handled the key: the folder counts as
  // entered (the name box emptied, as after a double-click on it) and the
  // popup is closed.
  if (event->type() == QEvent::KeyPress && OpenDialog1.isVisible()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const auto* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && widget &&
        (widget->window() == &OpenDialog1 || OpenDialog1.isAncestorOf(widget) ||
         (widget->window()->windowFlags() & Qt::Popup))) {
      QTimer::singleShot(0, this, [this] {
        if (!OpenDialog1.isVisible()) return;
        auto* name = OpenDialog1.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name && !name->text().isEmpty() && QFileInfo(name->text()).isDir()) name->clear();
        HideCompleterPopups();
      });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Form1Window::HideCompleterPopups() {
  for (QCompleter* completer : OpenDialog1.findChildren<QCompleter*>()) {
    if (completer->popup()) completer->popup()->hide();
  }
}

void Form1Window::PlaceDialogBeside(QFileDialog& dialog) {
  // Beside the window rather than centred over it, where its file list would
  // lie under the buttons that opened it; and no larger than the screen.
  const QRect area = AvailableArea(*this);
  if (area.isEmpty()) return;
  const QMargins frame = isVisible() ? QMargins(geometry().left() - frameGeometry().left(),
                                                geometry().top() - frameGeometry().top(),
                                                frameGeometry().right() - geometry().right(),
                                                frameGeometry().bottom() - geometry().bottom())
                                     : kFrameAllowance;
  QSize size = dialog.testAttribute(Qt::WA_Resized) ? dialog.size() : dialog.sizeHint();
  size = size.boundedTo(area.size().shrunkBy(frame));
  dialog.resize(size);
  const QRect owner = isVisible() ? frameGeometry() : QRect(pos(), this->size().grownBy(frame));
  dialog.move(PlaceBeside(size.grownBy(frame), owner, area));
}

std::optional<std::string> Form1Window::ExecuteSaveDialog(const std::string& folder, const std::string& name) {
  QFileDialog dialog(this, QString::fromUtf8(form::kSaveDialogCaption.data(),
                                             static_cast<qsizetype>(form::kSaveDialogCaption.size())));
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);  // asks before it overwrites a file
  const QString start = QString::fromStdString(folder);
  dialog.setDirectory(QFileInfo(start).isDir() ? start : QDir::homePath());
  dialog.selectFile(QString::fromStdString(name));
  PlaceDialogBeside(dialog);
  presses_.SetOpenDialog(&dialog);
  const int result = dialog.exec();
  presses_.SetOpenDialog(nullptr);
  activateWindow();
  if (result != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(chosen.first()).toStdString();
}

std::string Form1Window::DocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return (!documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath()).toStdString();
}

void Form1Window::ShowNote(const std::string& text) { note_->Show(QString::fromStdString(text)); }

std::optional<std::string> Form1Window::ExecuteOpenDialog(const std::string& initialName) {
  // Filled in also after a cancelled run in which the user wandered elsewhere.
  if (!initialName.empty()) OpenDialog1.selectFile(QDir::fromNativeSeparators(QString::fromStdString(initialName)));

  PlaceDialogBeside(OpenDialog1);

  presses_.SetOpenDialog(&OpenDialog1);
  qApp->installEventFilter(this);  // Enter in the dialog, see eventFilter
  const int result = OpenDialog1.exec();
  qApp->removeEventFilter(this);
  presses_.SetOpenDialog(nullptr);

  // Enter in the name box can leave the name completer's popup open after the
  // dialog has closed; it would take the next click and key press.
  HideCompleterPopups();
  activateWindow();

  if (result != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = OpenDialog1.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(chosen.first()).toStdString();
}

void Form1Window::SetCurrentFolder(const std::string& folder) {
  const QString path = QString::fromStdString(folder);
  QDir::setCurrent(path);
  // The chosen file's folder, for the dialog of the next run; written now,
  // as a window ended by a signal or a logout writes nothing later.
  QSettings settings(kSettingsName, kSettingsName);
  settings.setValue(kLastFolderKey, QDir(path).absolutePath());
  settings.sync();
}

void Form1Window::SetPathText(const std::string& text) { ui.Edit2->setText(QString::fromStdString(text)); }

std::string Form1Window::KeyText() { return ui.Edit1->text().toStdString(); }

void Form1Window::SetKeyText(const std::string& text) {
  // As a typed replacement, which Ctrl+Z takes back (setText would forget the undo).
  ui.Edit1->selectAll();
  ui.Edit1->insert(QString::fromStdString(text));
}

// The boxes are application-modal, so no second command can start behind
// them; owned by the window, so they open over it and go with it.
void Form1Window::ShowErrorBox(const std::string& caption, const std::string& text) {
  QMessageBox::critical(this, QString::fromStdString(caption), QString::fromStdString(text));
}

void Form1Window::ShowInfoBox(const std::string& caption, const std::string& text) {
  QMessageBox::information(this, QString::fromStdString(caption), QString::fromStdString(text));
}

bool Form1Window::AskYesNo(const std::string& caption, const std::string& text) {
  return QMessageBox::question(this, QString::fromStdString(caption), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

form::DoubleClickLimits Form1Window::DoubleClickLimits() {
  const QStyleHints* hints = QGuiApplication::styleHints();
  return {hints->mouseDoubleClickInterval(), hints->mouseDoubleClickDistance(), hints->mouseDoubleClickDistance()};
}

bool Form1Window::ModalWindowOpen() { return QApplication::activeModalWidget() != nullptr; }

void Form1Window::ShowProgress(const std::string& label) {
  progress_ = std::make_unique<DecodeProgress>(this, QString::fromStdString(label));
}

bool Form1Window::UpdateProgress(int percent) { return !progress_ || progress_->Update(percent); }

void Form1Window::HideProgress() { progress_.reset(); }

void Form1Window::CloseWindow() { close(); }

void Form1Window::closeEvent(QCloseEvent* event) {
  if (form_.CloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}
