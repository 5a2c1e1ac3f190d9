#include "ui/qt/stray_click_guard.h"

#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QStyleHints>

StrayClickGuard::StrayClickGuard(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

StrayClickGuard::~StrayClickGuard() { qApp->removeEventFilter(this); }

void StrayClickGuard::Guard(QWidget* dialog) {
  dialog_ = dialog;
  dropping_ = false;
}

bool StrayClickGuard::InDialog(const QObject* watched) const {
  return dialog_ && watched->isWidgetType() && static_cast<const QWidget*>(watched)->window() == dialog_;
}

bool StrayClickGuard::eventFilter(QObject* watched, QEvent* event) {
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
        // A multi-click as the platform defines one: presses close in time
        // and place.
        const QStyleHints* hints = QGuiApplication::styleHints();
        const bool continues = seenPress_ && press->timestamp() - lastPressTime_ <
                                                 static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
                               QLineF(press->globalPosition(), lastPressPos_).length() <=
                                   hints->mouseDoubleClickDistance();
        if (!continues) begunOutside_ = !InDialog(watched);
        dropping_ = continues && begunOutside_ && InDialog(watched);
        seenPress_ = true;
        lastPressTime_ = press->timestamp();
        lastPressPos_ = press->globalPosition();
      }
      return dropping_ && InDialog(watched);
    }
    case QEvent::MouseButtonRelease:
      return dropping_ && InDialog(watched);
    case QEvent::MouseMove:  // a drag that began with a dropped press
      return dropping_ && static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton && InDialog(watched);
    default:
      return false;
  }
}
