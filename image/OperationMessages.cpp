/*
 * Routes each raised message through one thread-local pointer, to the innermost collector on the
 * raising thread or straight to a box where there is none. Collectors form a stack linked by
 * m_pOuter, so they must be destroyed in reverse order of construction, on the thread that built
 * them.
 */
#include "image/OperationMessages.h"

#include <utility>

#include "platform/Host.h"

namespace {

thread_local MessageCollector* t_collector = nullptr;

void Raise(OperationMessage message) {
  if (t_collector) {
    t_collector->Add(std::move(message));
  } else {
    ShowMessage(message);
  }
}

}  // namespace

MessageCollector::MessageCollector(bool showAsRaised) : m_pOuter(t_collector), m_bShowAsRaised(showAsRaised) {
  t_collector = this;
}

void MessageCollector::Add(OperationMessage message) {
  // Shown before it is stored, because the move below leaves message without its text.
  if (m_bShowAsRaised) ShowMessage(message);
  m_messages.push_back(std::move(message));
}
MessageCollector::~MessageCollector() { t_collector = m_pOuter; }

void ReportMessage(MessageKind kind, const char* text, UINT style) {
  // A null text becomes an empty one, since std::string cannot be built from null.
  Raise({kind, text ? text : "", false, {}, style});
}

void ReportCaptionedMessage(MessageKind kind, const char* text, const char* caption, UINT style) {
  Raise({kind, text ? text : "", true, caption ? caption : "", style});
}

void ShowMessage(const OperationMessage& message) {
  if (message.ownCaption) {
    MessageBoxA(GetActiveWindow(), message.text.c_str(), message.caption.c_str(), message.style);
  } else {
    AfxMessageBox(message.text.c_str(), message.style);
  }
}

void ShowMessages(const std::vector<OperationMessage>& messages) {
  for (const OperationMessage& message : messages) ShowMessage(message);
}
