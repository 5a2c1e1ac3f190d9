// Passes every mouse press of the application to the form's press rule
// (TForm1::DropPress) and drops what it rejects, with its release: the rest
// of a multi-click that lands in a dialog the first click opened, and the
// second press of a double-click on "Create File".
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "ui/form/Unit1.h"

class PressGuard : public QObject {
 public:
  // Watches every mouse press of the application for form.
  explicit PressGuard(TForm1& form, QObject* parent = nullptr);
  ~PressGuard() override;
  PressGuard(const PressGuard&) = delete;
  PressGuard& operator=(const PressGuard&) = delete;

  // The "Create File" button, whose multi-clicks count once.
  void SetCreateFileButton(QWidget* button) { createFile_ = button; }
  // The open-file dialog while it runs; nullptr once it has closed.
  void SetOpenDialog(QWidget* dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TForm1::PressTarget TargetOf(const QObject* watched) const;

  TForm1& form_;
  QPointer<QWidget> createFile_;
  QPointer<QWidget> dialog_;
  bool seenPress_ = false;
  quint64 lastPressTime_ = 0;
  QPointF lastPressPos_;
  bool dropping_ = false;  // the last press was dropped; so are its release, drag and double-click
};
