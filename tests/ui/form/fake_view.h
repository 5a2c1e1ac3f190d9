// SPDX-License-Identifier: MIT
// A TFormView that records what the form asks of the window and answers from
// a script: the dialog's answers, the key text, and what the progress window does.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/form/Unit1.h"

struct ErrorBox {
  std::string caption;
  std::string text;
};

class FakeView : public TFormView {
 public:
  // Answers of the coming dialog runs: a path confirms it, nothing cancels.
  std::deque<std::optional<std::string>> dialogAnswers;
  std::string keyText = "5A";
  bool modalWindowOpen = false;
  // Answers of the coming question boxes: true is Yes.
  std::deque<bool> questionAnswers;
  form::DoubleClickLimits doubleClick{500, 2, 2};
  // Answers of the coming save dialog runs: a path confirms it, nothing cancels.
  std::deque<std::optional<std::string>> saveAnswers;
  std::string documentsFolder = "/nonexistent/Documents";
  // Called at each progress update; its result is the update's (true: go on).
  std::function<bool(int percent)> onProgressUpdate = [](int) { return true; };

  // What the form did, in order.
  std::vector<std::string> dialogsOpenedWith;
  struct SaveDialog {
    std::string folder;
    std::string name;
  };
  std::vector<SaveDialog> saveDialogs;
  // Each ShowNote's text, the hiding ones ("") too.
  std::vector<std::string> notes;
  std::vector<int> progressHiddenAtNote;  // progressHidden at each ShowNote
  std::vector<std::string> folders;
  std::vector<std::string> pathTexts;
  std::vector<ErrorBox> boxes;
  std::vector<ErrorBox> infoBoxes;
  std::vector<ErrorBox> questions;
  std::vector<std::string> keyTextsSet;
  std::vector<std::string> progressLabels;
  std::vector<int> progressPercents;
  int progressHidden = 0;
  int closed = 0;

  std::optional<std::string> ExecuteOpenDialog(const std::string& initialName) override {
    dialogsOpenedWith.push_back(initialName);
    if (dialogAnswers.empty()) {
      ADD_FAILURE() << "unexpected file dialog";
      return std::nullopt;
    }
    auto answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
  }
  std::optional<std::string> ExecuteSaveDialog(const std::string& folder, const std::string& name) override {
    saveDialogs.push_back({folder, name});
    if (saveAnswers.empty()) {
      ADD_FAILURE() << "unexpected save dialog";
      return std::nullopt;
    }
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
  }
  std::string DocumentsFolder() override { return documentsFolder; }
  void ShowNote(const std::string& text) override {
    notes.push_back(text);
    progressHiddenAtNote.push_back(progressHidden);
  }
  // The notes shown, without the hidings.
  std::vector<std::string> NotesShown() const {
    std::vector<std::string> shown;
    for (const auto& note : notes)
      if (!note.empty()) shown.push_back(note);
    return shown;
  }
  void SetCurrentFolder(const std::string& folder) override {
    folders.push_back(folder);
    std::filesystem::current_path(folder);
  }
  void SetPathText(const std::string& text) override { pathTexts.push_back(text); }
  std::string KeyText() override { return keyText; }
  void SetKeyText(const std::string& text) override {
    keyTextsSet.push_back(text);
    keyText = text;
  }
  void ShowErrorBox(const std::string& caption, const std::string& text) override {
    boxes.push_back({caption, text});
  }
  void ShowInfoBox(const std::string& caption, const std::string& text) override {
    infoBoxes.push_back({caption, text});
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    questions.push_back({caption, text});
    if (questionAnswers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return false;
    }
    const bool yes = questionAnswers.front();
    questionAnswers.pop_front();
    return yes;
  }
  form::DoubleClickLimits DoubleClickLimits() override { return doubleClick; }
  bool ModalWindowOpen() override { return modalWindowOpen; }
  void ShowProgress(const std::string& label) override { progressLabels.push_back(label); }
  bool UpdateProgress(int percent) override {
    progressPercents.push_back(percent);
    return onProgressUpdate(percent);
  }
  void HideProgress() override { ++progressHidden; }
  void CloseWindow() override { ++closed; }
};
