// SPDX-License-Identifier: MIT
#include "scenarios/scenario.h"

#include <cwchar>

#include "driver/files.h"

namespace form1_driver {

// Builds the starting states that window scenarios share: sample files on disk, a running program
// with its control handles looked up, and, given a key, a first decode already checked. Samples
// are written before the program starts, and their bytes stay in memory so that output can be
// compared with them. Handles are looked up only once the window has appeared, so a failed Start
// leaves them null.
Source WriteDump(const Context& context) {
  Source source{context.src + L"\\dump.bin", context.src + L"\\decode.bin", Sample(300000, 1)};
  Check(WriteBytes(source.path, source.data), "the sample written");
  return source;
}

bool SampleWindow::Start(const Context& context, const std::wstring& decodeUnder) {
  source = WriteDump(context);
  if (!Check(app.Start(context.exe, context.start), "window appears")) return false;
  button1 = app.Control(form1_layout::kButton1Id);
  edit1 = app.Control(form1_layout::kEdit1Id);
  edit2 = app.Control(form1_layout::kEdit2Id);
  if (!decodeUnder.empty()) ChooseAndDecode(app, source, decodeUnder);
  return true;
}

OutputPlaces MakeOutputPlaces(const Context& context) {
  // The dump path stays empty here because it is built from places.src below.
  OutputPlaces places{context.work + L"\\where", context.work + L"\\saved", context.work + L"\\blocked", {},
                      Sample(3000, 21)};
  // The folders must exist before the sample is written into the first of them.
  for (const std::wstring& folder : {places.src, places.saved, places.blocked})
    ::CreateDirectoryW(folder.c_str(), nullptr);
  places.dump = places.src + L"\\dump.bin";
  Check(WriteBytes(places.dump, places.data), "the output checks' sample written");
  return places;
}

bool OutputWindow::Start(const Context& context) {
  places = MakeOutputPlaces(context);
  if (!Check(app.Start(context.exe, context.work), "window appears for the output checks")) return false;
  button1 = app.Control(form1_layout::kButton1Id);
  edit2 = app.Control(form1_layout::kEdit2Id);
  note = app.Control(110);
  return true;
}

void StartWithNamedFile(App& app, const Context& context) {
  const std::wstring folder = context.work + L"\\args";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring name = L"\x041F\x0440\x043E\x0431\x0430 \x0444\x0430\x0439\x043B.dat";  // "Проба файл.dat"
  WriteBytes(folder + L"\\" + name, Sample(5000, 7));
  // The quotes keep the name, which contains a space, one argument.
  Check(app.Start(context.exe, folder, L"\"" + name + L"\" ignored.bin"), "window appears with a file on its command line");
  HWND edit2 = app.Control(form1_layout::kEdit2Id);
  Check(WaitFor([&] { return TextOf(edit2) == folder + L"\\" + name; }, 10000), "the command-line file is chosen",
        TextOf(edit2));
}

void ChooseAndDecode(App& app, const Source& source, const std::wstring& key) {
  Check(app.Choose(source.path), "the sample chosen", TextOf(app.Control(form1_layout::kEdit2Id)));
  SetText(app.Control(form1_layout::kEdit1Id), key);
  // Taken before the click, so that a decode.bin left by an earlier decode can be told from the
  // new one.
  const ULONGLONG before = WriteTime(source.output);
  Click(app.Control(form1_layout::kButton1Id));
  // The key text is read as hexadecimal: "5A" gives 0x5A, the byte passed to Xored for the
  // expected output.
  const auto value = static_cast<unsigned char>(std::wcstoul(key.c_str(), nullptr, 16));
  Check(NewOutput(source.output, before) == Xored(source.data, value), "the sample decoded under the key", key);
}

void CloseWindow(App& app) {
  ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
  const DWORD code = app.WaitExit();
  Check(code == 0, "closed: exit code 0", std::to_wstring(code));
}

}  // namespace form1_driver
