// SPDX-License-Identifier: MIT
// The text of the window's edit boxes and of the dialogs' name boxes.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

// The whole text of hwnd.
std::wstring WindowText(HWND hwnd);

// Replaces the text of edit as typing would: undoably (WM_SETTEXT would forget the undo).
void ReplaceEditText(HWND edit, const std::wstring& text);

// Sets the text of edit, scrolled so that its end shows when it is longer
// than the box (of a path, the file's name rather than the start).
void ShowTextToItsEnd(HWND edit, const std::wstring& text);
