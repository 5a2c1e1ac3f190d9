// SPDX-License-Identifier: MIT
// Answers the modal windows that a click opens (file dialog, message box),
// and the progress dialog, which is not modal, from a timer, which runs
// inside their own event loops, and records every window that is shown, also
// between two ticks.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <deque>
#include <functional>
#include <utility>

class ModalResponder {
 public:
  // Gets the modal window and must close it before returning.
  using Handler = std::function<void(QWidget*)>;

  ModalResponder() {
    QApplication::instance()->installEventFilter(&recorder_);
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  // The next modal window to appear goes to handler; expected ones are
  // answered in the order they were added.
  void Expect(Handler handler) { handlers_.push_back({std::move(handler), false, nullptr}); }
  // Like Expect, for a window that its program closes once the handler has
  // returned (a progress dialog whose decode the handler stopped another way).
  void ExpectClosedLater(Handler handler) { handlers_.push_back({std::move(handler), true, nullptr}); }
  // Like Expect (or ExpectClosedLater), handing the window over only once
  // ready(window) holds, or after kReadyWaitMs so that the handler sees what
  // it shows then and the test fails on it.
  using Ready = std::function<bool(QWidget*)>;
  void ExpectWhen(Ready ready, Handler handler, bool closedLater = false) {
    handlers_.push_back({std::move(handler), closedLater, std::move(ready)});
  }
  static constexpr qint64 kReadyWaitMs = 20000;

  // Expected modal windows that have not appeared.
  int Pending() const { return static_cast<int>(handlers_.size()); }
  // Modal windows that appeared with nobody expecting them, or that a handler
  // failed to close; each was rejected so that the test goes on.
  const QStringList& Unexpected() const { return unexpected_; }
  // Class names of the windows shown since this object was made, in order.
  const QStringList& WindowsShown() const { return recorder_.shown; }

 private:
  static QString Describe(QWidget* w) {
    QString text = QString::fromLatin1(w->metaObject()->className()) + " \"" + w->windowTitle() + '"';
    if (auto* box = qobject_cast<QMessageBox*>(w)) text += ": " + box->text();
    return text;
  }

  static void Dismiss(QWidget* w) {
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->reject();
    else
      w->close();
  }

  static QWidget* Waiting() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) return w;
    }
    return nullptr;
  }

  void Poll() {
    QWidget* w = Waiting();
    if (w && w == closedLater_) return;  // its handler has run
    if (!w || !w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed()) return;
    if (handlers_.empty()) {
      unexpected_ << Describe(w);
      Dismiss(w);
      return;
    }
    if (handlers_.front().ready && !handlers_.front().ready(w)) {
      if (!waitingSince_.isValid()) waitingSince_.start();
      if (waitingSince_.elapsed() < kReadyWaitMs) return;
    }
    waitingSince_.invalidate();
    Expected expected = std::move(handlers_.front());
    handlers_.pop_front();
    QPointer<QWidget> handled(w);
    expected.handler(w);
    if (expected.closedLater) {
      closedLater_ = handled;
    } else if (handled && handled->isVisible()) {
      unexpected_ << "not closed by its handler: " + Describe(handled);
      Dismiss(handled);
    }
  }

  struct ShowRecorder : QObject {
    QStringList shown;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        shown << QString::fromLatin1(watched->metaObject()->className());
      return false;
    }
  };

  ShowRecorder recorder_;
  QTimer timer_;
  struct Expected {
    Handler handler;
    bool closedLater;
    Ready ready;  // none: at once
  };
  QElapsedTimer waitingSince_;  // the first window shown to a handler that is not ready
  std::deque<Expected> handlers_;
  QPointer<QWidget> closedLater_;
  QStringList unexpected_;
};
