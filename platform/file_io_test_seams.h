// SPDX-License-Identifier: MIT
// Switches for tests of the file layer, beside the fault injector of
// file_io.h; nothing else calls them.
#pragma once

namespace decoding::fileio {

// With forced set, a replacement never starts as an unnamed file: it gets a
// named temporary file as on a file system without unnamed files (FUSE,
// NFS), so that what the named branch leaves behind can be seen.
void ForceNamedTemporaryFiles(bool forced);

// With forced set, every source opened for a decode is watched for writes
// as a large one is, instead of having its bytes compared, so that small
// test files reach both checks.
void ForceChangeWatch(bool forced);

namespace detail {
// The switch ForceNamedTemporaryFiles sets; read by the platform layers.
bool& NamedTemporaryFilesForced();
// The switch ForceChangeWatch sets.
bool& ChangeWatchForced();
}  // namespace detail

}  // namespace decoding::fileio
