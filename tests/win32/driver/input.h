// SPDX-License-Identifier: MIT
// What a person does to the window: clicks, keys, resting the pointer,
// dropping files; posted to it or typed through the system's input queue.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "driver/system.h"
// After windows.h, which it builds on.
#include <shlobj.h>  // DROPFILES

namespace form1_driver {

// A mouse button pressed and let go on hwnd, posted; double_ makes the press
// the second of a double-click.
void PostClick(HWND hwnd, bool double_ = false);
// A real click (through the system's input queue) at a screen point.
void RealClick(POINT at);
// Ctrl + a letter key, typed through the system's input queue.
void RealCtrlKey(WORD key);
// Keys pressed together through the system's input queue.
void RealKeys(const std::vector<WORD>& keys);
// The text of the tooltip shown once the pointer rests on control, or empty.
std::wstring TooltipOver(DWORD pid, HWND control);
// Checks that the window's thread has handled every message posted before.
void Drain(HWND pathBox);

// Drops files onto the app's window as the shell does: a WM_DROPFILES whose
// HDROP holds the names (wide, each ended by a NUL, the list by another).
// An HDROP is memory of the window's own process (the system's drop makes it
// there; Wine copies no block posted from another process), so it is written
// into that process. It is a fixed block, as GlobalLock and the DragFinish
// that frees it take one; the zeroed bytes before it are a header no heap
// owns, so that free fails harmlessly. Freed here once handled (Drain).
class Drop {
 public:
  Drop(HANDLE process, HWND hwnd, const std::vector<std::wstring>& files) : process_(process) {
    std::vector<char> block(kOffset + sizeof(DROPFILES));
    DROPFILES drop{};
    drop.pFiles = sizeof(DROPFILES);
    drop.pt = {20, 40};
    drop.fWide = TRUE;
    std::memcpy(block.data() + kOffset, &drop, sizeof drop);
    for (const std::wstring& f : files) {
      const auto* bytes = reinterpret_cast<const char*>(f.c_str());
      block.insert(block.end(), bytes, bytes + (f.size() + 1) * sizeof(wchar_t));
    }
    block.insert(block.end(), sizeof(wchar_t), '\0');
    remote_ = ::VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    posted_ = remote_ && ::WriteProcessMemory(process, remote_, block.data(), block.size(), nullptr) &&
              ::PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(static_cast<char*>(remote_) + kOffset), 0);
  }
  ~Drop() {
    if (remote_) ::VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
  }
  Drop(const Drop&) = delete;
  Drop& operator=(const Drop&) = delete;
  bool Posted() const { return posted_; }

 private:
  static constexpr std::size_t kOffset = 64;
  HANDLE process_;
  void* remote_ = nullptr;
  bool posted_ = false;
};
}  // namespace form1_driver
