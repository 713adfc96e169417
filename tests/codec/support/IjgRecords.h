// The IJG library's answers to the codec tests, kept in files: a host build that has the library
// writes each call's question and answer (IjgLive.cpp), and a build for a processor without it
// reads them back (IjgReplay.cpp), so the oracle stays the library's own output everywhere.
// A question names the call, its settings and sizes, and a 128-bit digest of its whole input;
// the same input gives the same question on every processor, since the tests make their pictures
// and our codec makes its streams exactly alike everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CodecTestImages.h"

namespace codectest::ijg {

std::string DecodeQuestion(const uint8_t* data, size_t size, bool fast);
std::string DjpegQuestion(const uint8_t* data, size_t size);
std::string EncodeQuestion(const Bitmap24& picture, const LibjpegEncodeOptions& options);

// Answers as bytes, and back; a read of a damaged answer gives nothing.
std::vector<uint8_t> DecodeAnswer(bool ok, const DecodedRgb& decoded, const std::string& why = {});
bool ReadDecodeAnswer(const std::vector<uint8_t>& answer, bool& ok, DecodedRgb& decoded, std::string* why = nullptr);

// Appends one question and its answer to this process's file in folder (one file a process, so
// that the tests CTest runs side by side never share one). False when it cannot be written.
bool Record(const std::string& folder, const std::string& question, const std::vector<uint8_t>& answer);

// The answer recorded in any file of folder, or nothing.
std::optional<std::vector<uint8_t>> Recorded(const std::string& folder, const std::string& question);

}  // namespace codectest::ijg
