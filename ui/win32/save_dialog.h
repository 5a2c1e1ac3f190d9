// SPDX-License-Identifier: MIT
// The system's save dialog and the user's documents folder.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <optional>
#include <string>

// Runs the system's save dialog owned by owner, captioned title, in folder
// with name filled in; it asks before it overwrites a file and leaves the
// current directory as it is. The chosen full path (of any length), or
// nothing when cancelled. The modern dialog where the system has it (COM
// initialised on the thread, as the program does for the window's life),
// else the common one.
std::optional<std::wstring> RunSaveDialog(HWND owner, const std::wstring& title, const std::wstring& folder,
                                          const std::wstring& name);

// The user's Documents folder; the profile folder where that is unknown.
std::wstring UserDocumentsFolder();
