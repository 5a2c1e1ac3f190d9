// SPDX-License-Identifier: MIT
// The note that says where a decode wrote its output: a small tooltip-like
// label inside the window, in the free room to the right of "Create File",
// shown for a while and then gone. It takes neither focus nor clicks, so it
// changes no tab order and no input, and a screen reader is told of it.
#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>

class DecodeNote : public QLabel {
 public:
  // A hidden note over window, beside anchor (a child of window).
  DecodeNote(QWidget* window, QWidget* anchor);

  // Shows text (its folder shortened where the room is short; the whole
  // text is its tooltip and accessible name) for form::kNoteShownMs; an empty text
  // hides it.
  void Show(const QString& text);

 private:
  void Place();

  QWidget* anchor_;
  QString text_;
  QTimer timer_;
};
