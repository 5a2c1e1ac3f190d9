// SPDX-License-Identifier: MIT
// What every scenario of the window driver is given, what several of them
// start from, and the scenarios themselves (listed in scenarios.def).
#pragma once
#include <string>

#include "driver/app.h"
#include "driver/system.h"

namespace form1_driver {

// Where a scenario runs: the program, a work folder of its own (with the
// folders start and src in it) and a folder for a large sparse file.
struct Context {
  std::wstring exe;
  std::wstring work;
  std::wstring large;
  std::wstring title;  // the application title: the executable's name as the title rule gives it
  std::wstring start;  // the folder the program starts in
  std::wstring src;    // the folder of the sources
};

// A source and where Create File writes its decode.
struct Source {
  std::wstring path;
  std::wstring output;
  std::string data;
};

// The window's main sample, src\dump.bin (300,000 bytes), written anew.
Source WriteDump(const Context& context);

// Chooses source in the dialog and decodes it under key (two hexadecimal
// digits), each step checked: the state the key box's checks start from.
void ChooseAndDecode(App& app, const Source& source, const std::wstring& key);

// Closes the window and checks its exit code.
void CloseWindow(App& app);

namespace scenarios {
#define SCENARIO(name) void name(const Context& context);
#include "scenarios/scenarios.def"
#undef SCENARIO
}  // namespace scenarios

}  // namespace form1_driver
