#include "ui/decode_progress.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

DecodeProgress::DecodeProgress(QWidget* owner, QString label) : owner_(owner), label_(std::move(label)) {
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
    // Modal to the whole application: the events handled below must not start
    // another command while this one is still running.
    dialog_->setWindowModality(Qt::ApplicationModal);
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
  return !dialog_->wasCanceled();
}
