// Where a window and its dialogs go on the screen, without any toolkit:
// inside the screen's available area, a dialog beside (not over) the window
// it belongs to, a message box over it. Rectangles are outer frames in screen
// pixels, right and bottom exclusive.
#pragma once

namespace form {

struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int left;
  int top;
  int right;
  int bottom;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// The top-left corner that moves frame inside area; a frame larger than the
// area keeps its top-left corner in it.
Point KeptInside(const Rect& frame, const Rect& area);

// The top-left corner for a dialog of width x height so that it does not
// cover owner: below, above, right or left of owner, the first that fits in
// area, aligned with owner as far as the area allows; when none fits,
// centred on owner, moved inside area.
Point PlaceBeside(int width, int height, const Rect& owner, const Rect& area);

// The top-left corner for a box of width x height centred on owner, moved inside area.
Point PlaceOver(int width, int height, const Rect& owner, const Rect& area);

}  // namespace form
