// SPDX-License-Identifier: MIT
#include "ui/qt/decode_progress.h"

#include <QCoreApplication>
#include <QEvent>

DecodeProgress::InputBlocker::InputBlocker(QWidget* owner) : owner_(owner) { qApp->installEventFilter(this); }

DecodeProgress::InputBlocker::~InputBlocker() { qApp->removeEventFilter(this); }

bool DecodeProgress::InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (!owner_ || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != owner_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
      return true;  // no second command while this one runs
    default:
      return false;
  }
}

DecodeProgress::DecodeProgress(QWidget* owner, const QString& label)
    : blocker_(owner), dialog_(label, QProgressDialog::tr("Cancel"), 0, 100, owner) {
  if (owner) dialog_.setWindowTitle(owner->windowTitle());
  // Not modal (see InputBlocker): the owner's close box must still reach it.
  dialog_.setWindowModality(Qt::NonModal);
  dialog_.setMinimumDuration(0);
  dialog_.setAutoClose(false);
  dialog_.setAutoReset(false);
  // Escape or the close box also mean "stop".
  QObject::connect(&dialog_, &QDialog::rejected, &dialog_, &QProgressDialog::cancel);
  dialog_.show();
}

bool DecodeProgress::Update(int percent) {
  if (percent < 0) {
    dialog_.setRange(0, 0);  // size unknown: a busy indicator
  } else {
    dialog_.setValue(percent);
  }
  QCoreApplication::processEvents();
  return !dialog_.wasCanceled();
}
