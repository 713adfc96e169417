/*
 * Stands in for the user: each dialog call is logged, then takes the next answer from the front of
 * its own queue. File dialogs and modal dialogs have separate queues, so only the order within
 * each kind is checked. A call that finds its queue empty is noted as a surprise and cancelled.
 */
#include "common/ScriptedHost.h"

#include "platform/FileDialog.h"

int CScriptedHost::MessageBox(const char* text, const char* caption, UINT style) {
  // Null text is kept as an empty string, and the reply is IDOK whatever buttons style asks for.
  m_boxes.push_back({text ? text : "", caption ? caption : AfxGetAppTitle(), style});
  return IDOK;
}

INT_PTR CScriptedHost::DoModalFileDialog(CFileDialog& dialog) {
  m_fileDialogs.push_back(
      {dialog.m_bOpenFileDialog, dialog.m_strDefExt, dialog.m_strFileName, dialog.m_strFilter, dialog.m_dwFlags});
  if (m_fileAnswers.empty()) {
    m_surprises.push_back("unexpected file dialog");
    return IDCANCEL;
  }
  std::string answer = std::move(m_fileAnswers.front());
  m_fileAnswers.pop_front();
  if (answer.empty()) return IDCANCEL;
  dialog.m_strPathName = std::move(answer);
  return IDOK;
}

INT_PTR CScriptedHost::DoModalDialog(CDialog& dialog) {
  ++m_nDialogsShown;
  if (m_dialogActions.empty()) {
    m_surprises.push_back("unexpected modal dialog");
    return IDCANCEL;
  }
  auto action = std::move(m_dialogActions.front());
  // Taken off the queue before it runs, so a dialog opened from inside the action gets the next
  // one.
  m_dialogActions.pop_front();
  return action(dialog);
}

void CScriptedHost::ExpectFileDialog(std::string path) { m_fileAnswers.push_back(std::move(path)); }
void CScriptedHost::ExpectFileDialogCancel() { m_fileAnswers.emplace_back(); }
void CScriptedHost::ExpectDialog(std::function<INT_PTR(CDialog&)> action) {
  m_dialogActions.push_back(std::move(action));
}

std::vector<std::string> CScriptedHost::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : m_boxes) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> CScriptedHost::Failures() const {
  // Starts from a copy, so asking twice does not count leftovers twice.
  std::vector<std::string> failures = m_surprises;
  if (!m_fileAnswers.empty()) failures.push_back(std::to_string(m_fileAnswers.size()) + " file dialog(s) never shown");
  if (!m_dialogActions.empty()) failures.push_back(std::to_string(m_dialogActions.size()) + " dialog(s) never shown");
  return failures;
}
