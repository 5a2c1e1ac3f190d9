// Keeps the rest of a multi-click from landing in a dialog that the first
// click of it opened: the dialog can appear under the pointer between the
// clicks of a double- or triple-click on a button.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class StrayClickGuard : public QObject {
 public:
  // Watches every mouse press of the application, so that it knows where a
  // multi-click began even when that was before Guard() was called.
  explicit StrayClickGuard(QObject* parent = nullptr);
  ~StrayClickGuard() override;
  StrayClickGuard(const StrayClickGuard&) = delete;
  StrayClickGuard& operator=(const StrayClickGuard&) = delete;

  // From now on, presses (with their releases and double-clicks) that carry
  // on a multi-click begun outside dialog do not reach dialog; nullptr ends it.
  void Guard(QWidget* dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InDialog(const QObject* watched) const;

  QPointer<QWidget> dialog_;
  bool seenPress_ = false;
  quint64 lastPressTime_ = 0;
  QPointF lastPressPos_;
  bool begunOutside_ = false;  // the current multi-click began outside the dialog
  bool dropping_ = false;      // the last press was dropped; so are its release and double-click
};
