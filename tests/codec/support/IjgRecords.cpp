/*
 * Turns codec calls into text keys and their results into bytes, and keeps both in append-only
 * record files. A key holds the call, its settings or size and a Digest of the input; a decode
 * answer is a row of little-endian numbers and length-prefixed byte runs, written by Put and taken
 * apart by Reader. Record appends key and answer as two such runs, and Recorded finds them again
 * through an in-memory index of places. A change to the layout in Put must be matched in Reader,
 * ReadNumber and ReadIndex.
 */
#include "IjgRecords.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace codectest::ijg {

namespace {

// Two 64-bit lanes over the input's 8-byte words, each through a different bijective mix: a
// digest for telling test inputs apart, not for resisting anyone who makes collisions.
class Digest {
 public:
  // Bytes fill word_ from its low end, and a part-filled word carries over to the next call, so
  // feeding rows one by one gives the same digest as feeding them joined.
  void Add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      word_ |= static_cast<uint64_t>(data[i]) << (8 * filled_);
      if (++filled_ == 8) Flush();
    }
    bytes_ += size;
  }
  // Ends the digest and changes its state, so call it once per object. The last word is padded
  // with zeros, and the byte count goes in after it so that inputs differing only in trailing
  // zeros, such as 01 and 01 00, are told apart.
  std::string Hex() {
    if (filled_ > 0) Flush();
    word_ = bytes_;
    Flush();
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(Mix(a_)),
                  static_cast<unsigned long long>(Mix(b_)));
    return text;
  }

 private:
  static uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
  }
  // The order matters: b_ takes in the a_ just updated, and both need word_ before it is cleared.
  void Flush() {
    a_ = Mix(a_ ^ word_) + 0x9e3779b97f4a7c15ULL;
    b_ = Mix(b_ + word_ * 0xd6e8feb86659fd93ULL) ^ (a_ >> 7);
    word_ = 0;
    filled_ = 0;
  }

  uint64_t a_ = 0x243f6a8885a308d3ULL;
  uint64_t b_ = 0x13198a2e03707344ULL;
  uint64_t word_ = 0;
  int filled_ = 0;
  uint64_t bytes_ = 0;
};

std::string StreamQuestion(const char* call, const uint8_t* data, size_t size) {
  Digest digest;
  digest.Add(data, size);
  return std::string(call) + " " + std::to_string(size) + " bytes " + digest.Hex();
}

// Lowest byte first, whatever the processor's own order: 258 becomes 02 01 and six zero bytes.
void Put(std::vector<uint8_t>& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
  Put(out, size);
  out.insert(out.end(), data, data + size);
}
void Put(std::vector<uint8_t>& out, const std::string& text) {
  Put(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Reads what Put wrote, front to back; any read past the end fails the whole answer.
class Reader {
 public:
  // Keeps a reference, so the bytes must outlive the reader.
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint64_t Number() {
    if (bytes_.size() - at_ < 8) return Fail();
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
    at_ += 8;
    return value;
  }
  template <class Sequence>
  void Bytes(Sequence& out) {
    const uint64_t size = Number();
    // A failed Number gives 0, which would pass the size check, hence good_. Comparing size with
    // what is left, instead of adding it to at_, keeps a huge damaged length from wrapping round.
    if (!good_ || bytes_.size() - at_ < size) {
      Fail();
      return;
    }
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    at_ += size;
  }
  bool Finished() const { return good_ && at_ == bytes_.size(); }

 private:
  // Moving to the end makes each later Number fail too, so a caller may read all its fields and
  // ask Finished once.
  uint64_t Fail() {
    good_ = false;
    at_ = bytes_.size();
    return 0;
  }
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
  bool good_ = true;
};

// Where each recorded answer lies: the file and the offset and length of the answer in it.
struct Place {
  std::filesystem::path file;
  std::streamoff offset = 0;
  uint64_t size = 0;
};
using Index = std::map<std::string, Place>;

bool ReadNumber(std::ifstream& in, uint64_t& value) {
  uint8_t bytes[8];
  if (!in.read(reinterpret_cast<char*>(bytes), 8)) return false;
  value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return true;
}

// Every complete record of every file; a record cut short (a process ended while writing it)
// ends its file. Recorded answers to one question are alike, so the first one found is taken.
Index ReadIndex(const std::string& folder) {
  Index index;
  std::error_code error;
  // A folder that cannot be opened sets error and yields no entries, so its index is empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".ijg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const auto end = static_cast<std::streamoff>(std::filesystem::file_size(entry.path(), error));
    uint64_t questionSize = 0, answerSize = 0;
    // A length of 4096 or more is taken as damage and ends the file before memory is set aside for
    // it.
    while (ReadNumber(in, questionSize) && questionSize < 4096) {
      std::string question(questionSize, '\0');
      if (!in.read(question.data(), static_cast<std::streamsize>(questionSize)) || !ReadNumber(in, answerSize)) break;
      const std::streamoff offset = in.tellg();
      // Seeking past the end need not fail, so the length is checked against the file before the
      // record counts.
      if (answerSize > static_cast<uint64_t>(end - offset)) break;
      index.emplace(question, Place{entry.path(), offset, answerSize});
      in.seekg(static_cast<std::streamoff>(answerSize), std::ios::cur);
    }
  }
  return index;
}

}  // namespace

std::string DecodeQuestion(const uint8_t* data, size_t size, bool fast) {
  return StreamQuestion(fast ? "decode fast" : "decode accurate", data, size);
}

std::string DjpegQuestion(const uint8_t* data, size_t size) { return StreamQuestion("djpeg", data, size); }

std::string EncodeQuestion(const Bitmap24& picture, const LibjpegEncodeOptions& options) {
  Digest digest;
  // Only the 3 * width pixel bytes of each row count: a picture 5 wide adds 15 bytes a row.
  for (int y = 0; y < picture.height; ++y) digest.Add(picture.At(0, y), 3 * static_cast<size_t>(picture.width));
  return "encode " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " quality " +
         std::to_string(options.quality) + (options.yuv444 ? " 4:4:4" : " 4:2:0") + " restart " +
         std::to_string(options.restartInterval) + " mcus " + std::to_string(options.restartRows) + " rows" +
         (options.optimize ? " optimised " : " ") + digest.Hex();
}

// The field order is the format, and ReadDecodeAnswer must follow it. Five numbers and three
// length-prefixed runs make 64 bytes when the runs are empty.
std::vector<uint8_t> DecodeAnswer(bool ok, const DecodedRgb& decoded, const std::string& why) {
  std::vector<uint8_t> out;
  Put(out, uint64_t{ok});
  Put(out, static_cast<uint64_t>(decoded.width));
  Put(out, static_cast<uint64_t>(decoded.height));
  Put(out, static_cast<uint64_t>(decoded.components));
  Put(out, static_cast<uint64_t>(decoded.warnings));
  Put(out, decoded.firstError);
  Put(out, why);
  Put(out, decoded.rgb.data(), decoded.rgb.size());
  return out;
}

// The result tells whether the bytes were well formed, while ok carries the recorded call's own
// success. On false the outputs may hold part of an answer.
bool ReadDecodeAnswer(const std::vector<uint8_t>& answer, bool& ok, DecodedRgb& decoded, std::string* why) {
  Reader in(answer);
  decoded = DecodedRgb();
  ok = in.Number() != 0;
  decoded.width = static_cast<int>(in.Number());
  decoded.height = static_cast<int>(in.Number());
  decoded.components = static_cast<int>(in.Number());
  decoded.warnings = static_cast<long>(in.Number());
  in.Bytes(decoded.firstError);
  std::string reason;
  in.Bytes(reason);
  in.Bytes(decoded.rgb);
  if (why != nullptr) *why = reason;
  return in.Finished();
}

bool Record(const std::string& folder, const std::string& question, const std::vector<uint8_t>& answer) {
  static std::mutex mutex;
  // Threads of one process share its file, so the lock keeps their records from mixing.
  const std::lock_guard<std::mutex> lock(mutex);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string path = folder + "/" + std::to_string(getpid()) + ".ijg";
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return false;
  std::vector<uint8_t> record;
  Put(record, question);
  Put(record, answer.data(), answer.size());
  const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(file) == 0 && written;
}

std::optional<std::vector<uint8_t>> Recorded(const std::string& folder, const std::string& question) {
  // Each folder is read once, when first asked about.
  static std::mutex mutex;
  static std::map<std::string, Index> indexes;
  Place place;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    auto known = indexes.find(folder);
    // The index stays for the life of the process, so records added to a folder after its first
    // lookup are not found.
    if (known == indexes.end()) known = indexes.emplace(folder, ReadIndex(folder)).first;
    const auto found = known->second.find(question);
    if (found == known->second.end()) return std::nullopt;
    place = found->second;
  }
  std::ifstream in(place.file, std::ios::binary);
  std::vector<uint8_t> answer(place.size);
  in.seekg(place.offset);
  if (!in.read(reinterpret_cast<char*>(answer.data()), static_cast<std::streamsize>(answer.size())))
    return std::nullopt;
  return answer;
}

}  // namespace codectest::ijg
