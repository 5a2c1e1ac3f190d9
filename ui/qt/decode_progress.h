// SPDX-License-Identifier: MIT
// The progress dialog of a long decode, with the percentage and Cancel; while
// it is open the window it belongs to takes no input. When it appears and how
// often it is refreshed is the form's concern.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QWidget>

class DecodeProgress {
 public:
  // Shows the dialog over owner with label as its text.
  DecodeProgress(QWidget* owner, const QString& label);
  DecodeProgress(const DecodeProgress&) = delete;
  DecodeProgress& operator=(const DecodeProgress&) = delete;

  // Shows percent (-1: unknown) and handles pending events; false once Cancel was asked for.
  bool Update(int percent);

 private:
  // The dialog is not modal, because a modal dialog would also swallow the
  // owner's close box (which the form turns into a cancel); instead this
  // drops the owner's input.
  class InputBlocker : public QObject {
   public:
    explicit InputBlocker(QWidget* owner);
    ~InputBlocker() override;

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    QPointer<QWidget> owner_;
  };

  InputBlocker blocker_;
  QProgressDialog dialog_;
};
