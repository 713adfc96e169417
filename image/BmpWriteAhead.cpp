#include "image/BmpWriteAhead.h"

#include <system_error>

#include "platform/SaveTarget.h"

namespace {

constexpr std::size_t kFileHeaderSize = sizeof(BITMAPFILEHEADER);
constexpr std::size_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);

// The file layer keeps its last failure for the open's report; a write ahead that fails is no
// failure of the open (the save after it reports its own), so it leaves that as it was.
class KeepLastFileFailure {
 public:
  KeepLastFileFailure() : m_kept(GetLastFileFailure()) {}
  ~KeepLastFileFailure() { RecordFileFailure(m_kept.path, m_kept.osError); }
  KeepLastFileFailure(const KeepLastFileFailure&) = delete;
  KeepLastFileFailure& operator=(const KeepLastFileFailure&) = delete;

 private:
  FileFailure m_kept;
};

}  // namespace

bool CBmpWriteAhead::Begin(const BYTE* dib, std::size_t stride, int height, bool ownThread) {
  if (m_bBegun || !dib || height <= 0) return false;
  // A device, a FIFO or a descriptor is written in place from its start: only a file that a
  // save creates or replaces can take rows at their places before the commit.
  SaveTarget target;
  if (ResolveSaveTarget(m_strPath, target) != 0 || target.kind == SaveTarget::Kind::inPlace) return false;
  const KeepLastFileFailure kept;
  if (!m_file.Open(m_strPath.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return false;
  if (!m_file.CanWriteAt()) {
    m_file.Abort();
    return false;
  }
  m_pDib = dib;
  m_nStride = stride;
  m_nHeight = height;
  m_nRowsWritten = 0;
  m_bFailed = false;
  m_bStop = false;
  m_queue.clear();
  m_bBegun = true;
  m_bOwnThread = false;
  if (ownThread) {
    try {
      m_writer = std::thread(&CBmpWriteAhead::WriterLoop, this);
      m_bOwnThread = true;
    } catch (const std::system_error&) {
      // No thread to be had: the rows are written where they are told.
    }
  }
  return true;
}

void CBmpWriteAhead::RowsFinal(void* context, int firstRow, int endRow) {
  auto& self = *static_cast<CBmpWriteAhead*>(context);
  if (!self.m_bOwnThread) {
    self.WriteRows(firstRow, endRow);
    return;
  }
  try {
    const std::lock_guard<std::mutex> hold(self.m_lock);
    self.m_queue.emplace_back(firstRow, endRow);
  } catch (const std::bad_alloc&) {
    const std::lock_guard<std::mutex> hold(self.m_lock);
    self.m_bFailed = true;  // a row lost: the file is not committed
  }
  self.m_wake.notify_one();
}

void CBmpWriteAhead::WriteRows(int firstRow, int endRow) {
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_bFailed) return;
  }
  bool written = firstRow >= 0 && endRow <= m_nHeight && firstRow < endRow;
  if (written) {
    const std::size_t at = kInfoHeaderSize + static_cast<std::size_t>(firstRow) * m_nStride;
    const KeepLastFileFailure kept;
    try {
      m_file.WriteAt(m_pDib + at, static_cast<std::size_t>(endRow - firstRow) * m_nStride, kFileHeaderSize + at);
    } catch (CFileException* e) {
      e->Delete();
      written = false;
    }
  }
  const std::lock_guard<std::mutex> hold(m_lock);
  if (written) {
    m_nRowsWritten += endRow - firstRow;
  } else {
    m_bFailed = true;
  }
}

void CBmpWriteAhead::WriterLoop() {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    m_wake.wait(hold, [this] { return m_bStop || !m_queue.empty(); });
    if (m_queue.empty()) return;
    const std::pair<int, int> rows = m_queue.front();
    m_queue.pop_front();
    hold.unlock();
    WriteRows(rows.first, rows.second);
    hold.lock();
  }
}

void CBmpWriteAhead::StopWriter() {
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_bStop = true;
  }
  m_wake.notify_one();
  if (m_writer.joinable()) m_writer.join();
}

bool CBmpWriteAhead::Finish(const BITMAPFILEHEADER& fileHeader) {
  if (!m_bBegun) return false;
  StopWriter();
  // Every row once, and the block is what the header says: else nothing is committed.
  const bool whole = !m_bFailed && m_nRowsWritten == m_nHeight &&
                     fileHeader.bfSize == kFileHeaderSize + kInfoHeaderSize + m_nStride * m_nHeight;
  if (!whole) {
    Abandon();
    return false;
  }
  const KeepLastFileFailure kept;
  try {
    m_file.WriteAt(&fileHeader, kFileHeaderSize, 0);
    m_file.WriteAt(m_pDib, kInfoHeaderSize, kFileHeaderSize);
    m_file.Close();  // commits: until here an existing file is untouched
  } catch (CFileException* e) {
    e->Delete();
    Abandon();
    return false;
  }
  m_bBegun = false;
  m_bCommitted = true;
  return true;
}

void CBmpWriteAhead::Abandon() {
  StopWriter();
  m_file.Abort();
  m_bBegun = false;
}

OperationResult OpenImageWritingBmp(CDibImage& image, const OpenRequest& request, const std::string& bmpPath,
                                    std::optional<OperationResult>& saved) {
  saved.reset();
  const bool own =
      request.format == ImageFormat::jpp || (request.format == ImageFormat::jpg && request.library == JpegLibrary::own);
  if (!own) return OpenImage(image, request);
  CBmpWriteAhead ahead(bmpPath);
  image.WriteBmpAhead(&ahead);
  OperationResult opened = OpenImage(image, request);
  image.WriteBmpAhead(nullptr);
  if (ahead.Committed()) {
    // As SaveImage reports a BMP written.
    OperationResult result;
    result.bytesWritten = static_cast<long long>(image.m_dwDibSize) + static_cast<long long>(kFileHeaderSize);
    saved = std::move(result);
  }
  return opened;
}
