// What OrvoJpegLib tells its caller: every refusal and note the decoders can give, listed once
// with its text. The codec shows nothing itself; the caller decides whether and where a message
// appears (a box in the viewer, a line on standard error in lumatra-cli).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

enum class CodecStatus : std::uint8_t {
  ok,
  // Notes on the header met on the way: the picture is still decoded.
  lumaSampling,     // the first component's sampling factors (Hi << 4 | Vi) are not 2 x 2
  restartInterval,  // the stream has a DRI segment
  // Refusals: the stream is not decoded.
  progressiveHuffman,
  sequentialArithmetic,
  progressiveArithmetic,
  headerUnreadable,   // the markers up to the first scan could not be read
  layoutUnsupported,  // a frame this codec does not decode (components, sampling, tables, scan)
  noPicture,          // no frame header before the scan, or a zero width or height
  headerShort,        // a JPP stream shorter than its six-byte header
  // The encoders' refusals (noPicture too, for a width or height that is not positive).
  encodeRefused,  // a null pointer or a side above 65535
  outputFull,     // the stream, or even its headers, did not fit the output area
};

// A note or a refusal with the number it reports (sampling factors, interval; 0 for the rest).
struct CodecMessage {
  CodecStatus status = CodecStatus::ok;
  int value = 0;
  bool operator==(const CodecMessage&) const = default;
};

// True for the notes, which leave the picture decodable.
bool IsCodecNote(CodecStatus status);
// The message's text as the user reads it; empty for the statuses that have none of their own
// (ok, layoutUnsupported, noPicture, headerShort and the encoders' refusals: the caller says
// why in its own words).
std::string CodecMessageText(const CodecMessage& message);

// The messages a decoder met while reading a header, in the order it met them, and the status
// it ended with.
struct CodecReport {
  CodecStatus status = CodecStatus::ok;
  std::vector<CodecMessage> messages;

  void Clear() {
    status = CodecStatus::ok;
    messages.clear();
  }
  void Note(CodecStatus note, int value) { messages.push_back({note, value}); }
  // Ends with a refusal; one with a text of its own is listed among the messages too.
  void Refuse(CodecStatus refusal) {
    if (status == CodecStatus::ok) status = refusal;
    if (!CodecMessageText({refusal, 0}).empty()) messages.push_back({refusal, 0});
  }
  // The texts of the messages, in order.
  std::vector<std::string> Texts() const;
};

}  // namespace orvo
