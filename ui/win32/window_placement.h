// SPDX-License-Identifier: MIT
// Where the window's dialogs, boxes and progress window go on the screen:
// the rules of ui/form/window_placement.h applied to real windows, in screen
// pixels, inside the work area of a monitor.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "ui/form/window_placement.h"

// The outer frame of hwnd in screen pixels.
RECT WindowRect(HWND hwnd);

// The screen's area without task bars on the monitor hwnd is on, or nearest to.
RECT WorkAreaOf(HWND hwnd);

// The top-left corner for a window of width x height beside owner (not
// covering it), inside owner's work area.
form::Point CornerBeside(int width, int height, HWND owner);

// Moves window beside owner (not over it), inside owner's work area.
void MoveBeside(HWND window, HWND owner);

// Moves window centred over owner, inside the work area of areaOf.
void MoveOver(HWND window, HWND owner, HWND areaOf);
