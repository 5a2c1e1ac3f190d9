// Progress of a decode as the window shows it: nothing for a quick one; for
// one that takes a while, a dialog with the percentage and Cancel, which also
// keeps the window painted. Meanwhile the window takes no input, and its close
// box cancels the decode and then closes it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <cstdint>
#include <memory>

#include "decoding/decode_file.h"

class DecodeProgress {
 public:
  // How long a decode runs before the dialog appears.
  static constexpr qint64 kShowDelayMs = 500;
  // How often the dialog is updated and events are handled meanwhile.
  static constexpr qint64 kUpdateIntervalMs = 50;

  // owner: the window the dialog belongs to; label: the dialog's text.
  DecodeProgress(QWidget* owner, QString label);
  // Closes the owner if that was asked for during the decode.
  ~DecodeProgress();
  DecodeProgress(const DecodeProgress&) = delete;
  DecodeProgress& operator=(const DecodeProgress&) = delete;

  // The decode's progress callback; valid while this object lives.
  decoding::ProgressCallback Callback();

 private:
  bool Update(std::uint64_t done, std::uint64_t total);

  // The owner is not blocked by a modal dialog, because a modal dialog would
  // also swallow the owner's close box; instead this drops the owner's input
  // and turns its close into a cancel.
  class OwnerGuard : public QObject {
   public:
    explicit OwnerGuard(QWidget* owner);
    ~OwnerGuard() override;
    bool closeRequested = false;

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    QPointer<QWidget> owner_;
  };

  QPointer<QWidget> owner_;
  OwnerGuard guard_;
  QString label_;
  QElapsedTimer clock_;
  qint64 nextUpdateMs_ = kShowDelayMs;
  std::unique_ptr<QProgressDialog> dialog_;
};
