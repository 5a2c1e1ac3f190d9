// The main window: the key box, the chosen source's path, and the two
// commands "Create File" and "...".
#pragma once

#include <QFileDialog>
#include <QString>
#include <QWidget>

#include "ui/stray_click_guard.h"
#include "ui_Form1.h"

// The full path last confirmed in OpenDialog1: empty until the first
// confirmation and never cleared afterwards. It alone decides which file is
// processed; Edit2 only shows it.
extern QString SourceFileName;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

 public slots:
  void Button1Click();  // "Create File"
  void Button2Click();  // "..."

 private:
  // Runs OpenDialog1; on confirmation stores the choice in SourceFileName.
  bool ExecuteOpenDialog();

  Ui::Form1 ui;  // Edit1, Button1, Edit2, Label1, Button2, all from Form1.ui
  QFileDialog OpenDialog1;
  StrayClickGuard strayClicks;
  bool decoding = false;  // Button1Click is running a decode
};
