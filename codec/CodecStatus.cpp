/*
 * Turns status codes into message text through a single table. Both the note test and the
 * formatting look up the same row, so a status's kind and wording stay together. A report's texts
 * are made by formatting its messages in order.
 */
#include "codec/CodecStatus.h"

#include <cstdio>

namespace orvo {

namespace {

// The one table of the codec's messages. A format with %d takes the message's value.
struct StatusRow {
  CodecStatus status;
  bool note;
  const char* text;
};

// The ok row must stay first: RowOf falls back to it for a status without a row, which then reads
// as no note with empty text.
constexpr StatusRow kStatusTable[] = {
    {CodecStatus::ok, false, ""},
    {CodecStatus::lumaSampling, true, "comp 0 samp_factor = %d"},
    {CodecStatus::restartInterval, true, "restart_interval=%d"},
    {CodecStatus::progressiveHuffman, false, "Prog + Huff is not supported"},
    {CodecStatus::sequentialArithmetic, false, "sequential + Arith is not supported"},
    {CodecStatus::progressiveArithmetic, false, "Prog + Arith is not supported"},
    {CodecStatus::headerUnreadable, false, "Can not read the file header"},
    {CodecStatus::layoutUnsupported, false, ""},
    {CodecStatus::noPicture, false, ""},
    {CodecStatus::headerShort, false, ""},
    {CodecStatus::encodeRefused, false, ""},
    {CodecStatus::outputFull, false, ""},
};

const StatusRow& RowOf(CodecStatus status) {
  for (const StatusRow& row : kStatusTable) {
    if (row.status == status) return row;
  }
  return kStatusTable[0];
}

}  // namespace

bool IsCodecNote(CodecStatus status) { return RowOf(status).note; }

std::string CodecMessageText(const CodecMessage& message) {
  const StatusRow& row = RowOf(message.status);
  // Only notes are used as formats; a refusal's text is returned as it stands and its value
  // ignored. Example: lumaSampling with value 17 (1 x 1) gives "comp 0 samp_factor = 17".
  if (!row.note) return row.text;
  char text[100];
  std::snprintf(text, sizeof text, row.text, message.value);
  return text;
}

std::vector<std::string> CodecReport::Texts() const {
  std::vector<std::string> texts;
  for (const CodecMessage& message : messages) texts.push_back(CodecMessageText(message));
  return texts;
}

}  // namespace orvo
