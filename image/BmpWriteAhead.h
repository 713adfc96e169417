// lumatra-cli's conversion of a JPG or JPP file into a BMP file: the BMP is written while its
// picture decodes, its rows as the decoder tells they are final, each at its place in the file, so
// that the write (on many CPUs the largest serial part of a decode) goes on beside the decoding.
// The file is the one SaveBmp writes of the decoded image, byte for byte, made by the same CFile
// road (a new file linked in, or renamed over the old one, or the old one rewritten from a staged
// copy, at the commit only). Nothing is committed unless the picture decoded whole; any failure
// leaves the target as it was, and the caller then saves as usual, which fails or succeeds as any
// save does.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "codec/DecodedRows.h"
#include "image/ImageOperations.h"
#include "platform/File.h"
#include "platform/Types.h"

class CBmpWriteAhead {
 public:
  explicit CBmpWriteAhead(std::string path) : m_strPath(std::move(path)) {}
  ~CBmpWriteAhead() { Abandon(); }
  CBmpWriteAhead(const CBmpWriteAhead&) = delete;
  CBmpWriteAhead& operator=(const CBmpWriteAhead&) = delete;

  // Opens the file for the new bitmap `dib` (a 40-byte header, then `height` rows of `stride`
  // bytes) and starts writing rows as they are told: on a thread of its own when ownThread.
  // False, with nothing made, where the target is no regular file a save creates or replaces,
  // or it cannot be opened: the caller then decodes and saves as usual.
  bool Begin(const BYTE* dib, std::size_t stride, int height, bool ownThread);
  // What the decoder tells the rows to.
  orvo::DecodedRowsHook Hook() { return {&RowsFinal, this}; }
  // After the decode: waits for the rows, writes the file header and the bitmap's header, and
  // commits; true when the target now holds the whole file.
  bool Finish(const BITMAPFILEHEADER& fileHeader);
  // Waits for the rows and drops the file; the target stays as it was.
  void Abandon();

  bool Committed() const { return m_bCommitted; }

 private:
  static void RowsFinal(void* context, int firstRow, int endRow);
  void WriteRows(int firstRow, int endRow);
  void WriterLoop();
  void StopWriter();

  std::string m_strPath;
  CFile m_file;
  const BYTE* m_pDib = nullptr;
  std::size_t m_nStride = 0;
  int m_nHeight = 0;
  bool m_bBegun = false;
  bool m_bCommitted = false;
  bool m_bOwnThread = false;  // set before the decode, read by the threads that tell rows

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::pair<int, int>> m_queue;  // rows told, not yet written (own thread)
  bool m_bStop = false;
  std::thread m_writer;
  // Rows written, and whether a write failed (then nothing more is written). Under m_lock.
  long long m_nRowsWritten = 0;
  bool m_bFailed = false;
};

// OpenImage of a JPG (OrvoJpegLib) or JPP file with its BMP written at bmpPath meanwhile: when
// the BMP was written whole, `saved` holds what SaveImage would have returned; otherwise `saved`
// stays empty and the caller saves as usual. Any other open is OpenImage's.
OperationResult OpenImageWritingBmp(CDibImage& image, const OpenRequest& request, const std::string& bmpPath,
                                    std::optional<OperationResult>& saved);
