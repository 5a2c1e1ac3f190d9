// SPDX-License-Identifier: MIT
// The file layer's internals that its platform sources share: the switches
// of the test seams as they read them, and the temporary names of outputs.
// Private to platform/ and the tests of the file layer; decoding and the
// windows use file_io.h alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_io.h"
#include "platform/file_io_test_seams.h"

namespace decoding::fileio::detail {

// The injected error for op, or an empty code.
std::error_code InjectedFault(FileOperation op);
// The switch ForceNamedTemporaryFiles sets.
bool& NamedTemporaryFilesForced();
// The switch ForceChangeWatch sets.
bool& ChangeWatchForced();

// A fresh name for a temporary output file, ".xordecode-<random>.tmp".
std::string TemporaryFileName();
// True for a name that TemporaryFileName or a platform's temporary name for
// an output gives: ".xordecode-" 8 or 16 lowercase hex digits ".tmp".
bool IsTemporaryFileName(std::string_view name);
// Offers fresh temporary names to take until take succeeds (true: that name
// is returned) or fails for a reason other than the name being taken (take
// returns false with ec set). A take that returns false with ec clear found
// the name taken; after 100 of those, fails with file_exists. Empty on failure.
std::string TakeFreshTemporaryName(const std::function<bool(const std::string& name, std::error_code& ec)>& take,
                                   std::error_code& ec);

}  // namespace decoding::fileio::detail
