#include "ui/qt/press_guard.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

PressGuard::PressGuard(TForm1& form, QObject* parent) : QObject(parent), form_(form) {
  qApp->installEventFilter(this);
}

PressGuard::~PressGuard() { qApp->removeEventFilter(this); }

void PressGuard::SetOpenDialog(QWidget* dialog) {
  dialog_ = dialog;
  dropping_ = false;
}

TForm1::PressTarget PressGuard::TargetOf(const QObject* watched) const {
  const auto* widget = static_cast<const QWidget*>(watched);
  if (dialog_ && widget->window() == dialog_) return TForm1::PressTarget::kOpenDialog;
  if (createFile_ && widget == createFile_) return TForm1::PressTarget::kCreateFile;
  return TForm1::PressTarget::kElsewhere;
}

bool PressGuard::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {  // the second press of a double-click may come as this alone
      // Only the widget deliveries count: the same press also passes here on
      // its way through the native window and up the parent chain.
      if (!watched->isWidgetType()) return false;
      const auto* press = static_cast<const QMouseEvent*>(event);
      const bool repeat = seenPress_ && press->timestamp() == lastPressTime_ &&
                          press->globalPosition() == lastPressPos_;
      if (!repeat) {
        seenPress_ = true;
        lastPressTime_ = press->timestamp();
        lastPressPos_ = press->globalPosition();
        const QPoint at = press->globalPosition().toPoint();
        dropping_ = form_.DropPress({static_cast<std::int64_t>(press->timestamp()), at.x(), at.y()}, TargetOf(watched));
      }
      return dropping_;
    }
    case QEvent::MouseButtonRelease:
      return dropping_ && watched->isWidgetType();
    case QEvent::MouseMove:  // a drag that began with a dropped press
      return dropping_ && watched->isWidgetType() &&
             static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    default:
      return false;
  }
}
