// SPDX-License-Identifier: MIT
// Where the window and its dialogs go on the screen: inside the screen's
// available area, and a dialog beside (not over) the window it belongs to.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The top-left corner that moves frame inside area; a frame larger than the
// area keeps its top-left corner in it.
QPoint KeptInside(const QRect& frame, const QRect& area);

// The top-left corner for a dialog whose outer size is dialog, so that it does
// not cover owner (both outer frames): below, above, right or left of owner,
// the first that fits in area, aligned with owner as far as the area allows;
// when none fits, owner's centre, moved inside area.
QPoint PlaceBeside(const QSize& dialog, const QRect& owner, const QRect& area);
