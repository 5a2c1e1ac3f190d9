/*
 * Computes top-left corners from plain integer rectangles, keeping nothing between calls.
 * PlaceBeside tries four spots around the owner and falls back to PlaceOver, whose centred box
 * goes through KeptInside.
 */
#include "ui/form/window_placement.h"

#include <algorithm>
#include <array>

namespace form {

namespace {

// When low exceeds high, as for a dialog wider than the area, low wins because max is applied
// last.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

bool Contains(const Rect& outer, const Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Strict comparisons: rectangles that merely share an edge do not intersect, so a dialog may touch
// its owner.
bool Intersects(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

Point KeptInside(const Rect& frame, const Rect& area) {
  // Right/bottom first, then left/top, so that the top-left corner wins.
  const int x = std::max(area.left, std::min(frame.left, area.right - frame.Width()));
  const int y = std::max(area.top, std::min(frame.top, area.bottom - frame.Height()));
  return {x, y};
}

Point PlaceBeside(int width, int height, const Rect& owner, const Rect& area) {
  // Aligned with the owner's left or top edge where that keeps it inside.
  const int alignedX = Clamp(owner.left, area.left, area.right - width);
  const int alignedY = Clamp(owner.top, area.top, area.bottom - height);
  const std::array<Point, 4> candidates = {
      Point{alignedX, owner.bottom},         // below
      Point{alignedX, owner.top - height},   // above
      Point{owner.right, alignedY},          // right
      Point{owner.left - width, alignedY},   // left
  };
  for (const Point& corner : candidates) {
    const Rect placed{corner.x, corner.y, corner.x + width, corner.y + height};
    // With area 0,0,1000,800, owner 100,500,400,700 and a 300 x 200 dialog, below would end at 900
    // and fails; above gives 100,300.
    if (Contains(area, placed) && !Intersects(placed, owner)) return corner;
  }
  return PlaceOver(width, height, owner, area);
}

Point PlaceOver(int width, int height, const Rect& owner, const Rect& area) {
  // The offset is negative for a box wider than owner: 300 over 200 at left 100 starts at 50.
  const int left = owner.left + (owner.Width() - width) / 2;
  const int top = owner.top + (owner.Height() - height) / 2;
  return KeptInside({left, top, left + width, top + height}, area);
}

}  // namespace form
