/*
 * Forwards each message box or dialog to the inner host between BeforeModal and AfterModal and
 * returns that host's result unchanged.
 */
#include "platform/qt/WaitCursorHost.h"

#include "platform/qt/BusyCommand.h"

namespace {

template <class Run>
auto Modal(Run run) {
  CBusyCommand::BeforeModal();
  // Kept in a local so that AfterModal runs before the caller acts on the answer.
  const auto result = run();
  CBusyCommand::AfterModal();
  return result;
}

}  // namespace

int CWaitCursorHost::MessageBox(const char* text, const char* caption, UINT style) {
  return Modal([&] { return m_inner.MessageBox(text, caption, style); });
}

INT_PTR CWaitCursorHost::DoModalFileDialog(CFileDialog& dialog) {
  return Modal([&] { return m_inner.DoModalFileDialog(dialog); });
}

INT_PTR CWaitCursorHost::DoModalDialog(CDialog& dialog) {
  return Modal([&] { return m_inner.DoModalDialog(dialog); });
}
