// SPDX-License-Identifier: MIT
// The system's open-file dialog, beside the window rather than over it, and
// taking names past MAX_PATH that its own confirmation cannot.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commdlg.h>

#include <optional>
#include <string>
#include <vector>

// A request to a common file dialog (GetOpenFileNameW, GetSaveFileNameW),
// also the save dialog's where the system has no modern one: owned by owner,
// with name filled in, and room for any path Windows can name, not MAX_PATH.
struct CommonDialogRequest {
  CommonDialogRequest(HWND owner, const std::wstring& name);
  CommonDialogRequest(const CommonDialogRequest&) = delete;  // dialog points into file
  CommonDialogRequest& operator=(const CommonDialogRequest&) = delete;
  // The name in the dialog's buffer: the choice once the dialog confirmed one.
  std::wstring Name() const { return file.data(); }

  std::vector<wchar_t> file;
  OPENFILENAMEW dialog{};
};

// Runs the open-file dialog owned by owner with initialName filled in; a
// typed name of a missing file is accepted and the current directory follows
// the choice. With no initialName (nothing chosen yet in this run) it starts
// in the folder of the last run's choice, else in Documents. The chosen full
// path (of any length), or nothing when cancelled.
std::optional<std::wstring> RunOpenDialog(HWND owner, const std::wstring& initialName);
