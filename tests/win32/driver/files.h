// SPDX-License-Identifier: MIT
// Files and folders of the checks: samples and their decodes, written,
// read and waited for.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "driver/system.h"

namespace form1_driver {

// The user's Documents folder, as the program finds it.
std::wstring DocumentsFolder();
// The system's text for an error code, without the final "." or blanks.
std::wstring SystemText(DWORD code);
// Writes bytes to path, replacing it; true when all were written.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// The bytes of path, "<missing>" when it cannot be opened, a marker past 64 MiB.
std::string ReadBytes(const std::wstring& path);
// The last write time of path, 0 when missing; asked without opening it.
ULONGLONG WriteTime(const std::wstring& path);
// True when path names a file or folder.
bool Exists(const std::wstring& path);
// Names in folder, "." and ".." left out.
std::vector<std::wstring> Entries(const std::wstring& folder);
// True when folder holds a decode's temporary file.
bool HasTemporaryFile(const std::wstring& folder);
// Waits until a decode has put a new output at path in place, then reads it.
std::string NewOutput(const std::wstring& path, ULONGLONG previousWriteTime);
// The names joined with ", ", "(none)" for no name.
std::wstring Join(const std::vector<std::wstring>& names);
// size bytes of a pattern that seed varies.
std::string Sample(std::size_t size, unsigned seed);
// bytes with each one XOR-ed with key.
std::string Xored(std::string bytes, unsigned char key);
// The "\\?\" form of a full path, which the system takes beyond MAX_PATH.
std::wstring Long(const std::wstring& path);

}  // namespace form1_driver
