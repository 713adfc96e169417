// JPG files through the IJG library, straight between the file and the held bottom-up, padded
// BGR bitmap: the library writes and reads the rows where they lie.
#include <cstring>
#include <memory>

#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "image/OperationMessages.h"

void CDibImage::LoadJpegIjg(CString path) {
  JpegDib dib;
  if (!JpegFile::ReadDib(path, dib)) {
    // Refused for its size or for memory: the message is shown and the held image stays.
    if (dib.refused) return;
    // Any other failure leaves an empty 0 x 0 picture: a block that holds only its header.
    LargeBlockPtr<BYTE> empty = AllocateBlock(sizeof(BITMAPINFOHEADER));
    if (!empty) return;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::memcpy(empty.get(), &header, sizeof header);
    Adopt(std::move(empty), sizeof(BITMAPINFOHEADER));
    m_nRowBytes = 0;
    return;
  }
  Adopt(std::move(dib.block), dib.size);
  m_nRowBytes = static_cast<LONG>(Stride24(m_nWidth));
  m_bInputCut = dib.inputCut;
}

BOOL CDibImage::SaveJpegIjg(CString path, int quality) {
  if (!HasImage()) {
    ReportMessage(MessageKind::failure, "There is no image to save.");
    return FALSE;
  }
  const LONG width = m_pInfo->biWidth;
  const LONG height = m_pInfo->biHeight;
  m_nWidth = width;
  m_nHeight = height;
  m_nRowBytes = width > 0 ? static_cast<LONG>(Stride24(width)) : 0;
  // The empty picture of a failed read, like any picture without pixels, cannot be written.
  if (width <= 0 || height <= 0) {
    ReportMessage(MessageKind::failure, "Write Error");
    return FALSE;
  }
  // Rows of other depths could not be held as 24-bit rows either: refused before converting.
  std::unique_ptr<BYTE[]> scratch;
  const BYTE* rows = FitsDib24(width, height) ? Rows24(scratch) : nullptr;  // the held image unchanged
  if (!rows) {
    ReportMessage(MessageKind::failure, "Not enough memory to save this image.");
    return FALSE;
  }
  if (!JpegFile::WriteDibRows(path, rows, static_cast<UINT>(width), static_cast<UINT>(height), quality)) {
    ReportMessage(MessageKind::failure, "Write Error");
    return FALSE;
  }
  return TRUE;
}
