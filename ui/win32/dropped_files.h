// SPDX-License-Identifier: MIT
// The files dropped onto the window from Explorer (WM_DROPFILES).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

// The names in drop, in order, as UTF-8; the drop is finished (released) after.
std::vector<std::string> TakeDroppedFiles(HDROP drop);
