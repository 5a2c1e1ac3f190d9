// SPDX-License-Identifier: MIT
#include "scenarios/scenario.h"

#include <cwchar>

#include "driver/files.h"

namespace form1_driver {

Source WriteDump(const Context& context) {
  Source source{context.src + L"\\dump.bin", context.src + L"\\decode.bin", Sample(300000, 1)};
  Check(WriteBytes(source.path, source.data), "the sample written");
  return source;
}

void ChooseAndDecode(App& app, const Source& source, const std::wstring& key) {
  Check(app.Choose(source.path), "the sample chosen", TextOf(app.Control(form1_layout::kEdit2Id)));
  SetText(app.Control(form1_layout::kEdit1Id), key);
  const ULONGLONG before = WriteTime(source.output);
  Click(app.Control(form1_layout::kButton1Id));
  const auto value = static_cast<unsigned char>(std::wcstoul(key.c_str(), nullptr, 16));
  Check(NewOutput(source.output, before) == Xored(source.data, value), "the sample decoded under the key", key);
}

void CloseWindow(App& app) {
  ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
  const DWORD code = app.WaitExit();
  Check(code == 0, "closed: exit code 0", std::to_wstring(code));
}

}  // namespace form1_driver
