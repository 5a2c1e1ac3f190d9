// SPDX-License-Identifier: MIT
// Switches for tests of the file layer: injected failures and forced
// branches. Nothing but tests calls them; the platform sources read them
// through file_io_detail.h.
#pragma once

#include <functional>
#include <system_error>

namespace decoding::fileio {

// The file operations that can fail, each asked of the injector.
enum class FileOperation { kOpenSource, kRead, kCreateOutput, kWrite, kFlush, kPublish };
using FaultInjector = std::function<std::error_code(FileOperation)>;
// Installs (or, with an empty function, removes) an injector whose non-zero
// answer makes the named operation fail with that error instead of running.
void SetFaultInjector(FaultInjector injector);

// With forced set, a replacement never starts as an unnamed file: it gets a
// named temporary file as on a file system without unnamed files (FUSE,
// NFS), so that what the named branch leaves behind can be seen.
void ForceNamedTemporaryFiles(bool forced);

// With forced set, every source opened for a decode is watched for writes
// as a large one is, instead of having its bytes compared, so that small
// test files reach both checks.
void ForceChangeWatch(bool forced);

}  // namespace decoding::fileio
