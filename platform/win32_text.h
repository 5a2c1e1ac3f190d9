// SPDX-License-Identifier: MIT
// UTF-8 <-> UTF-16 for the wide ("W") Windows API, shared by the file layer,
// the command-line tool and the window. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace decoding::win32 {

// UTF-16 for the W API; invalid UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view utf8);

// UTF-8 from what the W API returns; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view wide);

}  // namespace decoding::win32
