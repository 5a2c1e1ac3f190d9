/*
 * Turns Qt's rectangles into the form's own type, lets form::KeptInside and form::PlaceBeside
 * choose the corner, and returns it as a QPoint.
 */
#include "ui/qt/window_placement.h"

#include "ui/form/window_placement.h"

namespace {

// QRect::right() is left + width - 1, so the edges are summed here: left 10 and width 100 give
// 110, not 109.
form::Rect ToForm(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

QPoint KeptInside(const QRect& frame, const QRect& area) {
  const form::Point corner = form::KeptInside(ToForm(frame), ToForm(area));
  return {corner.x, corner.y};
}

QPoint PlaceBeside(const QSize& dialog, const QRect& owner, const QRect& area) {
  const form::Point corner = form::PlaceBeside(dialog.width(), dialog.height(), ToForm(owner), ToForm(area));
  return {corner.x, corner.y};
}
