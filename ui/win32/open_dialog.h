// SPDX-License-Identifier: MIT
// The system's open-file dialog, the modern one where the system has it:
// beside the window rather than over it, and taking names past MAX_PATH that
// its own confirmation cannot.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <optional>
#include <string>

// Runs the open-file dialog owned by owner with initialName filled in (in its
// folder); a typed name of a missing file is accepted, and the current
// directory is left as it is (the form moves it to the choice). With no
// initialName (nothing chosen yet in this run) it starts in the folder of the
// last run's choice, else in Documents. The chosen full path (of any length),
// or nothing when cancelled. The modern dialog (COM initialised on the
// thread, as the program does for the window's life), else the common one.
std::optional<std::wstring> RunOpenDialog(HWND owner, const std::wstring& initialName);
