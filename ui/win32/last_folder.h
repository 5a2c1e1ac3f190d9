// SPDX-License-Identifier: MIT
// The folder of the file chosen last, kept for the open dialog of the next
// run under HKEY_CURRENT_USER\Software\xordecode.
#pragma once

#include <string>

// The folder kept by RememberFolder, or empty when none is kept or it is gone.
std::wstring RememberedFolder();

// Keeps folder for the next run (written at once: a run ended by a logout
// writes nothing later). A failure is ignored: the dialog then starts in
// Documents.
void RememberFolder(const std::wstring& folder);
