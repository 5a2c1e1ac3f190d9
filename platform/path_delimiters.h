// This platform's path delimiters, chosen here once; the path rules take them
// as an argument.
#pragma once

#include <string_view>

#include "rules/path_text.h"

namespace decoding::platform {

#if defined(_WIN32)
inline constexpr std::string_view kNativePathDelimiters = kWindowsPathDelimiters;
#else
inline constexpr std::string_view kNativePathDelimiters = kPosixPathDelimiters;
#endif

}  // namespace decoding::platform
