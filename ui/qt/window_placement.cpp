#include "ui/qt/window_placement.h"

#include <algorithm>
#include <array>

namespace {

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

QPoint KeptInside(const QRect& frame, const QRect& area) {
  // Right/bottom first, then left/top, so that the top-left corner wins.
  const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
  return {x, y};
}

QPoint PlaceBeside(const QSize& dialog, const QRect& owner, const QRect& area) {
  // Aligned with the owner's left or top edge where that keeps it inside.
  const int alignedX = Clamp(owner.left(), area.left(), area.right() + 1 - dialog.width());
  const int alignedY = Clamp(owner.top(), area.top(), area.bottom() + 1 - dialog.height());
  const std::array<QPoint, 4> candidates = {
      QPoint(alignedX, owner.bottom() + 1),            // below
      QPoint(alignedX, owner.top() - dialog.height()),  // above
      QPoint(owner.right() + 1, alignedY),              // right
      QPoint(owner.left() - dialog.width(), alignedY),  // left
  };
  for (const QPoint& corner : candidates) {
    const QRect placed(corner, dialog);
    if (area.contains(placed) && !placed.intersects(owner)) return corner;
  }
  QRect centred(QPoint(), dialog);
  centred.moveCenter(owner.center());
  return KeptInside(centred, area);
}
