// SPDX-License-Identifier: MIT
// The window driver's checks: each one printed as it passes or fails and
// counted; every wait is bounded polling.
#pragma once
#include <functional>
#include <string>

#include "driver/system.h"

namespace form1_driver {

// UTF-8 of a wide text, for the driver's output.
std::string Utf8(const std::wstring& wide);

// Prints and counts one check; returns ok. detail is shown when it fails.
bool Check(bool ok, const char* what, const std::wstring& detail = {});

// Polls pred every 10 ms for up to timeoutMs; true once pred holds.
bool WaitFor(const std::function<bool()>& pred, DWORD timeoutMs = 30000);

// How many checks have passed and failed so far in this process.
int Passed();
int Failed();

}  // namespace form1_driver
