#include "ui/decode_progress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <algorithm>
#include <utility>

DecodeProgress::OwnerGuard::OwnerGuard(QWidget* owner) : owner_(owner) { qApp->installEventFilter(this); }

DecodeProgress::OwnerGuard::~OwnerGuard() {
  qApp->removeEventFilter(this);
  // Queued: the command that ran the decode finishes first.
  if (closeRequested && owner_) QMetaObject::invokeMethod(owner_.data(), &QWidget::close, Qt::QueuedConnection);
}

bool DecodeProgress::OwnerGuard::eventFilter(QObject* watched, QEvent* event) {
  if (!owner_ || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != owner_) return false;
  switch (event->type()) {
    case QEvent::Close:
      closeRequested = true;
      event->ignore();
      return true;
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

DecodeProgress::DecodeProgress(QWidget* owner, QString label)
    : owner_(owner), guard_(owner), label_(std::move(label)) {
  clock_.start();
}

DecodeProgress::~DecodeProgress() = default;

decoding::ProgressCallback DecodeProgress::Callback() {
  return [this](std::uint64_t done, std::uint64_t total) { return Update(done, total); };
}

bool DecodeProgress::Update(std::uint64_t done, std::uint64_t total) {
  // Called after every block: all but a few calls end at this comparison.
  const qint64 now = clock_.elapsed();
  if (now < nextUpdateMs_) return true;
  nextUpdateMs_ = now + kUpdateIntervalMs;

  if (!dialog_) {
    dialog_ = std::make_unique<QProgressDialog>(label_, QProgressDialog::tr("Cancel"), 0, 100, owner_.data());
    if (owner_) dialog_->setWindowTitle(owner_->windowTitle());
    // Not modal (see OwnerGuard): the owner's close box must still reach it.
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    // Escape or the close box also mean "stop".
    QObject::connect(dialog_.get(), &QDialog::rejected, dialog_.get(), &QProgressDialog::cancel);
    dialog_->show();
  }
  if (total == 0) {
    dialog_->setRange(0, 0);  // size unknown: a busy indicator
  } else {
    dialog_->setValue(static_cast<int>(std::min<std::uint64_t>(done * 100 / total, 100)));
  }
  QCoreApplication::processEvents();
  return !dialog_->wasCanceled() && !guard_.closeRequested;
}
