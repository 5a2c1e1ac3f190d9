// SPDX-License-Identifier: MIT
// The window's menus and what leads to them: the key box's menu (the edit's
// own commands, "Guess key", "Decode to…", "About xordecode…"), "About
// xordecode…" in the system menu, the keyboard shortcuts of the menus'
// commands, and the tooltips that tell where those are.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "ui/form/Unit1.h"

// A command of the form, as TForm1::Click runs it.
using FormCommand = void (TForm1::*)();

// The id of "About xordecode…" in the system menu (WM_SYSCOMMAND): below
// SC_SIZE's range, low four bits clear.
constexpr UINT kSystemMenuAbout = 0x0010;

// Adds "About xordecode…" to the system menu of window.
void AddAboutToSystemMenu(HWND window);

// Gives the key box and the buttons of window their tips: where "Guess key"
// is, and the shortcuts no caption shows. The tooltip control, owned by window.
HWND AddTooltips(HWND window, HINSTANCE instance);

// Gives the key box edit its menu, whose form commands go through form.Click.
void AttachKeyBoxMenu(HWND edit, TForm1& form);

// The command msg stands for when it is a shortcut pressed in window or one
// of its controls (Ctrl+O "...", Ctrl+G "Guess key", Ctrl+Shift+S "Decode
// to…"); nullptr for anything else.
FormCommand ShortcutCommand(const MSG& msg, HWND window);
