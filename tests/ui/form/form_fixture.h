// SPDX-License-Identifier: MIT
// The form against a FakeView, in a folder of its own per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "fake_view.h"
#include "platform/file_io.h"
#include "platform/file_io_test_seams.h"
#include "support/temp_dir.h"
#include "ui/form/Unit1.h"

namespace {

namespace fs = std::filesystem;

constexpr char kTitle[] = "Xordecode";
constexpr char kSystemErrorCaption[] = "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0";  // "Ошибка"

// Each test has a source folder and a separate folder that is the current
// directory at the start, so "the output lands beside the chosen file" shows.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SourceFileName.clear();
    fs::create_directory(sourceDir());
    fs::create_directory(startDir());
    cwd_.emplace(startDir());
  }
  void TearDown() override {
    decoding::fileio::SetFaultInjector({});
    decoding::fileio::ForceNamedTemporaryFiles(false);
    cwd_.reset();
    SourceFileName.clear();
  }

  fs::path sourceDir() const { return temp_ / "src"; }
  fs::path startDir() const { return temp_ / "start"; }
  fs::path InSource(const std::string& name) const { return sourceDir() / name; }

  // Makes a source and chooses it with "...".
  std::string ChooseNewSource(const std::string& name, const std::string& bytes) {
    testsupport::WriteBytes(InSource(name), bytes);
    view_.dialogAnswers.push_back(InSource(name).string());
    form_.Click(&TForm1::Button2Click);
    return InSource(name).string();
  }

  testsupport::TempDir temp_;
  std::optional<testsupport::CurrentDir> cwd_;
  FakeView view_;
  std::int64_t nowMs_ = 0;
  TForm1 form_{view_, kTitle, [this] { return nowMs_; }};
};

}  // namespace
