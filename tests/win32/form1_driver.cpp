// SPDX-License-Identifier: MIT
// Drives xordecode.exe as a person would, from another process, and checks
// what the window shows and does, one named scenario at a time (the list:
// scenarios/scenarios.def). Runs under Wine in the test run; every wait is
// bounded polling.
// Usage: form1_driver --list
//        form1_driver XORDECODE_EXE WORK_FOLDER LARGE_FILE_FOLDER SCENARIO
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>

#include "driver/check.h"
#include "driver/prefix.h"
#include "driver/system.h"
#include "scenarios/scenario.h"

namespace {

struct Scenario {
  const char* name;
  void (*run)(const form1_driver::Context&);
};

constexpr Scenario kScenarios[] = {
#define SCENARIO(name) {#name, &form1_driver::scenarios::name},
#include "scenarios/scenarios.def"
#undef SCENARIO
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace form1_driver;
  if (argc == 3 && std::wstring(argv[1]) == L"--caption-extent") {
    const SIZE size = TextExtentIn(L"MS Sans Serif", 96, argv[2]);
    return static_cast<int>((size.cx << 16) | size.cy);
  }
  if (argc == 2 && std::wstring(argv[1]) == L"--list") {
    for (const Scenario& s : kScenarios) std::printf("%s\n", s.name);
    return 0;
  }
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: form1_driver --list\n"
                 "       form1_driver XORDECODE_EXE WORK_FOLDER LARGE_FILE_FOLDER SCENARIO\n");
    return 2;
  }
  const std::string name = Utf8(argv[4]);
  const Scenario* scenario = nullptr;
  for (const Scenario& s : kScenarios)
    if (name == s.name) scenario = &s;
  if (!scenario) {
    std::fprintf(stderr, "form1_driver: no scenario '%s' (--list names them)\n", name.c_str());
    return 2;
  }

  Context context;
  context.exe = argv[1];
  context.work = argv[2];
  context.large = argv[3];
  // The title rule on the executable's name: "xordecode.exe" gives "xordecode".
  std::wstring title = context.exe.substr(context.exe.find_last_of(L"\\/:") + 1);
  title = title.substr(0, title.find(L'.'));
  for (std::size_t i = 1; i < title.size(); ++i) title[i] = static_cast<wchar_t>(::towlower(title[i]));
  context.title = title;
  context.start = context.work + L"\\start";
  context.src = context.work + L"\\src";
  ::CreateDirectoryW(context.start.c_str(), nullptr);
  ::CreateDirectoryW(context.src.c_str(), nullptr);

  // From the prefix as the session made it (a killed run may have left 144
  // DPI, a long double-click time or hidden fonts), and back to it after.
  RestorePrefixSettings();
  scenario->run(context);
  RestorePrefixSettings();

  std::printf("form1_driver: %s: %d passed, %d failed\n", scenario->name, Passed(), Failed());
  // A scenario that checked nothing has shown nothing.
  return Failed() == 0 && Passed() > 0 ? 0 : 1;
}
