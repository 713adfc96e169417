/*
 * Turns the record of one input into a line of JSON and appends it to the report's descriptor.
 * ReportLine builds the whole line in memory, passing the names and the reason through JsonString,
 * which asks Utf8Length whether a high byte starts real text or stands alone. Write then hands the
 * finished line to WriteAll. Until Open has set a descriptor, Write reports success and does
 * nothing, so a caller without a report needs no special case.
 */
#include "cli/BatchReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/WriteAll.h"

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 when none starts there.
size_t Utf8Length(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would be an overlong form of a character under U+0800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below: E2 82 at the end of the text announces three bytes but has
  // two, so it counts as invalid.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string JsonString(const std::string& bytes) {
  std::string json = "\"";
  char escape[8];
  for (size_t at = 0; at < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
      ++at;
    } else if (c == '\n') {
      json += "\\n";
      ++at;
    } else if (c == '\t') {
      json += "\\t";
      ++at;
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      json += escape;
      ++at;
    } else if (c < 0x80) {
      json += static_cast<char>(c);
      ++at;
    } else if (const size_t length = Utf8Length(bytes, at); length > 0) {
      json.append(bytes, at, length);
      at += length;
    } else {
      std::snprintf(escape, sizeof escape, "\\udc%02x", c);
      json += escape;
      ++at;
    }
  }
  return json + "\"";
}

std::string ReportLine(const ReportRecord& record) {
  // The status goes in unescaped, so it must hold no quote or backslash.
  return "{\"input\":" + JsonString(record.input) + ",\"output\":" + JsonString(record.output) + ",\"status\":\"" +
         record.status + "\",\"reason\":" + JsonString(record.reason) + ",\"bytes\":" + std::to_string(record.bytes) +
         ",\"milliseconds\":" + std::to_string(record.milliseconds) + ",\"shard\":\"" + std::to_string(record.shard) +
         "/" + std::to_string(record.shardCount) + "\"}\n";
}

BatchReport::~BatchReport() {
  // Standard error is borrowed, not owned, and stays open.
  if (m_owned && m_fd >= 0) ::close(m_fd);
}

bool BatchReport::Open(const std::string& path, std::string& error) {
  if (path == "-") {
    m_fd = STDERR_FILENO;
    m_owned = false;
    return true;
  }
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (m_fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  m_owned = true;
  return true;
}

bool BatchReport::Write(const ReportRecord& record) {
  if (m_fd < 0) return true;
  const std::string line = ReportLine(record);
  if (WriteAll(m_fd, line.data(), line.size())) return true;
  // The first failure is kept; later ones do not replace its reason.
  if (m_writeError.empty()) m_writeError = std::strerror(errno);
  return false;
}
