// The other programs a decode meets on Windows, for the tests under Wine:
//
//   file_helper scan FOLDER MIN_MS MAX_MS
//     behaves like a virus scanner or an indexer: opens every file that
//     appears in FOLDER (created, renamed into it or written), without
//     sharing, as soon as it can, and holds it for MIN_MS to MAX_MS
//     milliseconds (random). Prints "held NAME" for each file it held.
//     Runs until killed.
//   file_helper pipe-server NAME OUTPUT
//     creates the named pipe \\.\pipe\NAME, prints "ready", takes one
//     writer and saves everything it writes to OUTPUT.
//   file_helper feed BYTES COMMAND_LINE
//     starts COMMAND_LINE with a pipe as its standard input, writes BYTES
//     bytes into it, prints "fed" and keeps the pipe open without writing
//     more. Exits with the child's exit status once it ends.
//   file_helper stall COMMAND_LINE
//     starts COMMAND_LINE with a pipe as its standard output, reads one
//     byte, prints "read" and reads no more. Exits with the child's status.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

void Hold(std::wstring path, DWORD holdMs) {
  // The writer may still have it open: keep trying for a while, as a scanner
  // waiting for the file to be closed would.
  const ULONGLONG deadline = ::GetTickCount64() + 2000;
  for (;;) {
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::Sleep(holdMs);
      ::CloseHandle(handle);
      const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
      std::printf("held %ls\n", name.c_str());
      std::fflush(stdout);
      return;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || ::GetTickCount64() >= deadline) return;
    ::Sleep(1);
  }
}

int Scan(const std::wstring& folder, DWORD minMs, DWORD maxMs) {
  HANDLE dir = ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "file_helper: cannot watch the folder (error %lu)\n", ::GetLastError());
    return 1;
  }
  std::mt19937 rng(::GetTickCount());
  std::uniform_int_distribution<DWORD> holdFor(minMs, maxMs);
  std::vector<DWORD> buffer(16384);
  std::printf("watching\n");
  std::fflush(stdout);
  for (;;) {
    DWORD bytes = 0;
    if (!::ReadDirectoryChangesW(dir, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)), FALSE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE,
                                 &bytes, nullptr, nullptr)) {
      std::fprintf(stderr, "file_helper: watching failed (error %lu)\n", ::GetLastError());
      return 1;
    }
    if (bytes == 0) continue;  // too many changes at once; the next ones come
    const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
      if (info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_RENAMED_NEW_NAME ||
          info->Action == FILE_ACTION_MODIFIED) {
        std::wstring path = folder + L"\\" + std::wstring(info->FileName, info->FileNameLength / sizeof(WCHAR));
        std::thread(Hold, std::move(path), holdFor(rng)).detach();
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
}

int PipeServer(const std::wstring& name, const std::wstring& output) {
  const std::wstring path = L"\\\\.\\pipe\\" + name;
  HANDLE pipe = ::CreateNamedPipeW(path.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0,
                                   nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "file_helper: cannot create the pipe (error %lu)\n", ::GetLastError());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
    std::fprintf(stderr, "file_helper: no writer came (error %lu)\n", ::GetLastError());
    return 1;
  }
  HANDLE out = ::CreateFileW(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 1;
  std::vector<char> data(65536);
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(pipe, data.data(), static_cast<DWORD>(data.size()), &count, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer is done
      std::fprintf(stderr, "file_helper: reading the pipe failed (error %lu)\n", ::GetLastError());
      return 1;
    }
    DWORD written = 0;
    if (!::WriteFile(out, data.data(), count, &written, nullptr) || written != count) return 1;
  }
  ::CloseHandle(out);
  ::CloseHandle(pipe);
  return 0;
}

// Starts commandLine with one end of a new pipe as its standard input
// (childReads) or output; returns the child's process and this end.
bool StartWithPipe(const std::wstring& commandLine, bool childReads, HANDLE& process, HANDLE& ours) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 65536)) return false;
  ours = childReads ? write : read;
  HANDLE theirs = childReads ? read : write;
  ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childReads ? theirs : ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = childReads ? ::GetStdHandle(STD_OUTPUT_HANDLE) : theirs;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  std::wstring line = commandLine;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "file_helper: cannot start the command (error %lu)\n", ::GetLastError());
    return false;
  }
  ::CloseHandle(theirs);
  ::CloseHandle(info.hThread);
  process = info.hProcess;
  return true;
}

int ExitStatusOf(HANDLE process) {
  ::WaitForSingleObject(process, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process, &status);
  return static_cast<int>(status);
}

int Feed(std::size_t bytes, const std::wstring& commandLine) {
  HANDLE process = nullptr;
  HANDLE pipe = nullptr;
  if (!StartWithPipe(commandLine, true, process, pipe)) return 1;
  std::vector<char> data(bytes, 'f');
  DWORD written = 0;
  if (!::WriteFile(pipe, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) return 1;
  std::printf("fed\n");
  std::fflush(stdout);
  return ExitStatusOf(process);
}

int Stall(const std::wstring& commandLine) {
  HANDLE process = nullptr;
  HANDLE pipe = nullptr;
  if (!StartWithPipe(commandLine, false, process, pipe)) return 1;
  char byte = 0;
  DWORD count = 0;
  if (!::ReadFile(pipe, &byte, 1, &count, nullptr)) return 1;
  std::printf("read\n");
  std::fflush(stdout);
  return ExitStatusOf(process);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"scan" && argc == 5)
    return Scan(argv[2], static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)),
                static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)));
  if (verb == L"pipe-server" && argc == 4) return PipeServer(argv[2], argv[3]);
  if (verb == L"feed" && argc == 4) return Feed(std::wcstoul(argv[2], nullptr, 10), argv[3]);
  if (verb == L"stall" && argc == 3) return Stall(argv[2]);
  std::fprintf(stderr,
               "usage: file_helper scan FOLDER MIN_MS MAX_MS | pipe-server NAME OUTPUT | feed BYTES COMMAND_LINE |"
               " stall COMMAND_LINE\n");
  return 2;
}
