// SPDX-License-Identifier: MIT
#include "driver/files.h"

#include <shlobj.h>  // SHGetFolderPathW, after windows.h

#include "driver/check.h"

namespace form1_driver {

// The user's Documents folder, as the program finds it.
std::wstring DocumentsFolder() {
  wchar_t path[MAX_PATH] = {};
  return SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path)) ? path : L"";
}

std::wstring SystemText(DWORD code) {
  wchar_t buffer[256];
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                             256, nullptr);
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return text;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == bytes.size();
}

std::string ReadBytes(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  // A decode that ran to its end may have written gigabytes: never all into memory.
  while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    if (bytes.size() > (std::size_t{64} << 20)) {
      bytes = "<more than 64 MiB>";
      break;
    }
    bytes.append(buffer, n);
  }
  ::CloseHandle(file);
  return bytes;
}

// The last write time of path, 0 when missing; asked without opening it.
ULONGLONG WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names in folder, "." and ".." left out.
std::vector<std::wstring> Entries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return names;
}

bool HasTemporaryFile(const std::wstring& folder) {
  for (const auto& name : Entries(folder))
    if (name.rfind(L".xordecode-", 0) == 0) return true;
  return false;
}

// Waits until a decode has put a new output in place, then reads it. The
// output is not opened before: an open handle would make its replacement fail.
std::string NewOutput(const std::wstring& path, ULONGLONG previousWriteTime) {
  const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
  WaitFor([&] { return WriteTime(path) != previousWriteTime && !HasTemporaryFile(folder); });
  return ReadBytes(path);
}

std::wstring Join(const std::vector<std::wstring>& names) {
  std::wstring all;
  for (const auto& name : names) all += (all.empty() ? L"" : L", ") + name;
  return all.empty() ? L"(none)" : all;
}

std::string Sample(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  return bytes;
}

std::string Xored(std::string bytes, unsigned char key) {
  for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
  return bytes;
}

// The "\\?\" form of a full path, which the system takes beyond MAX_PATH.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

}  // namespace form1_driver
