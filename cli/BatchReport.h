// A batch's record of what became of each input, as JSON Lines: one object a line, written and
// flushed the moment its input finishes, so that a batch killed at any point leaves a record of
// everything it finished.
#pragma once

#include <cstdint>
#include <string>

struct ReportRecord {
  std::string input, output;
  const char* status = "converted";  // "converted", "skipped" or "failed"
  std::string reason;                // why it failed or was skipped; empty when converted
  std::int64_t bytes = 0;            // the output's size (converted or skipped)
  std::int64_t milliseconds = 0;     // the conversion's wall time
  int shard = 1, shardCount = 1;
};

// A JSON string of bytes: UTF-8 passes as it is, control characters, quotes and backslashes are
// escaped, and a byte that is not part of valid UTF-8 becomes \udcXX (its value plus 0xDC00, as
// Python's surrogateescape reads and writes it), so that every file name has a faithful record.
std::string JsonString(const std::string& bytes);

// One record as its line, with the newline.
std::string ReportLine(const ReportRecord& record);

class BatchReport {
 public:
  BatchReport() = default;
  BatchReport(const BatchReport&) = delete;
  BatchReport& operator=(const BatchReport&) = delete;
  ~BatchReport();

  // Creates or empties path ("-": standard error). False with the reason when it cannot.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return m_fd >= 0; }
  // Writes the record's line with one write where the system allows, unbuffered, so that it is in
  // the file the moment this returns. False (and the reason kept) when it could not be written.
  bool Write(const ReportRecord& record);
  const std::string& WriteError() const { return m_writeError; }

 private:
  int m_fd = -1;
  bool m_owned = false;
  std::string m_writeError;
};
