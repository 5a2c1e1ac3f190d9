// SPDX-License-Identifier: MIT
#include "driver/check.h"

#include <cstdio>

namespace form1_driver {

// Running totals behind Check, which prints and counts each result; they are plain ints, so checks
// belong on one thread.
int gPassed = 0;
int gFailed = 0;

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The explicit length leaves the terminating NUL out of n, so the string holds text only.
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n, nullptr, nullptr);
  return s;
}

bool Check(bool ok, const char* what, const std::wstring& detail) {
  if (ok) {
    ++gPassed;
    std::printf("ok      %s\n", what);
  } else {
    ++gFailed;
    std::printf("FAILED  %s%s%s\n", what, detail.empty() ? "" : ": ", Utf8(detail).c_str());
  }
  std::fflush(stdout);
  return ok;
}

// Polls pred every 10 ms for up to timeoutMs.
bool WaitFor(const std::function<bool()>& pred, DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  for (;;) {
    if (pred()) return true;
    // Tested after pred, so even a timeout of 0 tries once; a slow pred can overrun the limit.
    if (::GetTickCount64() > end) return false;
    ::Sleep(10);
  }
}

int Passed() { return gPassed; }
int Failed() { return gFailed; }

}  // namespace form1_driver
