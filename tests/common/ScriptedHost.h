// The tests' host: records every message box in order and answers file dialogs and modal
// dialogs from a queue the test filled. An unexpected dialog, or one left unanswered, is an error
// the test can read (Failures()), never a hang.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Host.h"

struct RecordedBox {
  std::string text;
  std::string caption;  // the application's title where the caller gave none
  UINT style;
};

class CScriptedHost : public CHost {
 public:
  int MessageBox(const char* text, const char* caption, UINT style) override;
  INT_PTR DoModalFileDialog(CFileDialog& dialog) override;
  INT_PTR DoModalDialog(CDialog& dialog) override;

  // The next file dialog answers with this full path (IDOK), or is cancelled.
  void ExpectFileDialog(std::string path);
  void ExpectFileDialogCancel();
  // The next modal dialog is handed to this action, which returns what the dialog ended with.
  void ExpectDialog(std::function<INT_PTR(CDialog&)> action);

  const std::vector<RecordedBox>& Boxes() const { return m_boxes; }
  std::vector<std::string> BoxTexts() const;
  // The file dialogs shown, as their owners set them up (default extension, name, flags, filter).
  struct ShownFileDialog {
    BOOL open;
    std::string defExt, fileName, filter;
    DWORD flags;
  };
  const std::vector<ShownFileDialog>& FileDialogs() const { return m_fileDialogs; }
  int DialogsShown() const { return m_nDialogsShown; }
  void ClearBoxes() { m_boxes.clear(); }

  // Surprises (a dialog nobody expected) and expectations never met; empty when all went to plan.
  std::vector<std::string> Failures() const;

 private:
  std::vector<RecordedBox> m_boxes;
  std::vector<ShownFileDialog> m_fileDialogs;
  std::deque<std::string> m_fileAnswers;  // empty string: cancel
  std::deque<std::function<INT_PTR(CDialog&)>> m_dialogActions;
  std::vector<std::string> m_surprises;
  int m_nDialogsShown = 0;
};
