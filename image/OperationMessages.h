// The messages of an image operation: what the readers and writers have to say (statistics,
// decoding time, the decoder's notes, every refusal and failure), each marked with its kind
// where it is raised. Inside an operation (a MessageCollector on the thread) they are collected
// in order for the caller to show or print; outside one they are shown as boxes at once.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

// A note only reports how things went and may be left out (lumatra-cli --quiet); a failure
// tells why something was not done and is always shown.
enum class MessageKind { note, failure };

struct OperationMessage {
  MessageKind kind = MessageKind::failure;
  std::string text;
  // The window-system box of the IJG library's error manager, with a caption of its own; else
  // the class library's box with the application's title.
  bool ownCaption = false;
  std::string caption;
  UINT style = MB_OK;
  bool operator==(const OperationMessage&) const = default;
};

// Raises a message with the application's title (AfxMessageBox's form).
void ReportMessage(MessageKind kind, const char* text, UINT style = MB_OK);
// Raises a message with its own caption (MessageBoxA's form).
void ReportCaptionedMessage(MessageKind kind, const char* text, const char* caption, UINT style);
// Shows one message as the box it stands for.
void ShowMessage(const OperationMessage& message);
void ShowMessages(const std::vector<OperationMessage>& messages);

// Collects the messages raised on this thread while it lives; collectors nest, the innermost
// collecting. One that shows as raised also shows each message as its box at once, for the
// viewer, where a box's moment matters (the save statistics come before the file is written).
class MessageCollector {
 public:
  explicit MessageCollector(bool showAsRaised = false);
  ~MessageCollector();
  MessageCollector(const MessageCollector&) = delete;
  MessageCollector& operator=(const MessageCollector&) = delete;

  void Add(OperationMessage message);
  std::vector<OperationMessage> Take() { return std::move(m_messages); }
  // The messages collected so far.
  const std::vector<OperationMessage>& Messages() const { return m_messages; }

 private:
  std::vector<OperationMessage> m_messages;
  MessageCollector* m_pOuter;
  bool m_bShowAsRaised;
};
