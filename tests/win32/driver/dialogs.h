// SPDX-License-Identifier: MIT
// Telling the window's dialogs and boxes apart: the open dialog, the save
// dialog and a message box, and the text a box says.
#pragma once
#include <string>

#include "driver/system.h"

namespace form1_driver {

// The file-name box of an open-file dialog, or nullptr for another window.
HWND FileNameBox(HWND dialog);
// The name box of a save dialog (the modern one or the common one), or nullptr.
HWND SaveNameBox(HWND dialog);
// True for the system's modern file dialog (the Common Item Dialog): its
// folder view is an explorer browser ("ExplorerBrowserControl" under Wine,
// "DUIViewWndClassName" under Windows), and it has none of the common
// dialog's template, whose "Look in" list is cmb2.
bool IsModernFileDialog(HWND dialog);
// The class and id of each child of dialog: what a failed dialog check saw.
std::wstring ChildrenOf(HWND dialog);
// True for a message box: a dialog with no name box.
bool IsMessageBox(HWND hwnd);
// The message text of a message box: its static control with text.
std::wstring MessageBoxText(HWND box);

}  // namespace form1_driver
