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

// The window started in the start folder, with the main sample written: what
// most scenarios begin with. Its members bind as [app, source, button1, edit1, edit2].
struct SampleWindow {
  App app;
  Source source;
  HWND button1 = nullptr;
  HWND edit1 = nullptr;
  HWND edit2 = nullptr;
  // Writes the sample and starts the window, then, given a key, chooses the
  // sample and decodes it under the key (ChooseAndDecode); false, with a
  // failed check, when no window appears.
  bool Start(const Context& context, const std::wstring& decodeUnder = {});
};

// The output checks' folders (work\where, work\saved, work\blocked), made,
// and their sample where\dump.bin (3,000 bytes), written.
struct OutputPlaces {
  std::wstring src;
  std::wstring saved;
  std::wstring blocked;
  std::wstring dump;
  std::string data;
};
OutputPlaces MakeOutputPlaces(const Context& context);

// The window of the output checks, started in the work folder beside its
// places. Its members bind as [places, app, button1, edit2, note].
struct OutputWindow {
  OutputPlaces places;
  App app;
  HWND button1 = nullptr;
  HWND edit2 = nullptr;
  HWND note = nullptr;
  // Makes the places and starts the window; false, with a failed check, when no window appears.
  bool Start(const Context& context);
};

// Starts app in work\args with "Проба файл.dat" (bytes that make an unsure
// guess) and a second name on its command line, and checks that the file is
// the one chosen.
void StartWithNamedFile(App& app, const Context& context);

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
