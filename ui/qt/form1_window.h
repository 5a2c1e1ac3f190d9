// SPDX-License-Identifier: MIT
// The main window in Qt: the key box, the chosen source's path and the two
// buttons of Form1.ui, the file dialog, message boxes and the progress dialog.
// It implements TFormView; what the commands do is TForm1's.
#pragma once

#include <QFileDialog>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/form/Unit1.h"
#include "ui/qt/press_guard.h"
#include "ui_Form1.h"

class DecodeNote;
class DecodeProgress;
class QMimeData;

class Form1Window : public QWidget, public TFormView {
  Q_OBJECT

 public:
  explicit Form1Window(QWidget* parent = nullptr);
  ~Form1Window() override;

  // The form's commands, as a click on "Create File" or "..." runs them.
  TForm1& Form() { return form_; }

  // TFormView
  std::optional<std::string> ExecuteOpenDialog(const std::string& initialName) override;
  std::optional<std::string> ExecuteSaveDialog(const std::string& folder, const std::string& name) override;
  std::string DocumentsFolder() override;
  void ShowNote(const std::string& text) override;
  void SetCurrentFolder(const std::string& folder) override;
  void SetPathText(const std::string& text) override;
  std::string KeyText() override;
  void SetKeyText(const std::string& text) override;
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  void ShowInfoBox(const std::string& caption, const std::string& text) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  form::DoubleClickLimits DoubleClickLimits() override;
  bool ModalWindowOpen() override;
  void ShowProgress(const std::string& label) override;
  bool UpdateProgress(int percent) override;
  void HideProgress() override;
  void CloseWindow() override;

 protected:
  // During a decode the close box cancels it; the form closes the window once it has stopped.
  void closeEvent(QCloseEvent* event) override;
  // A dragged local file is taken as the form allows (TForm1::AcceptsDrop).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // While the open dialog runs: Enter on a typed folder path (see the .cpp).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The local files a drag carries, in order; empty when any is not local.
  static std::vector<std::string> DraggedFiles(const QMimeData* mime);
  // The key box's menu: the line edit's own entries, "Guess key" and About.
  void ShowKeyMenu(const QPoint& pos);
  // Closes the open dialog's name completion popups.
  void HideCompleterPopups();
  // Puts dialog beside the window, within the screen.
  void PlaceDialogBeside(QFileDialog& dialog);

  Ui::Form1 ui;  // Edit1, Button1, Edit2, Label1, Button2, all from Form1.ui
  QFileDialog OpenDialog1;
  std::unique_ptr<DecodeProgress> progress_;
  DecodeNote* note_;  // a child of the window
  TForm1 form_;
  PressGuard presses_;  // after form_, which it uses
};
