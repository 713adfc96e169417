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
    // Any failure, a refusal for the size or for memory included, leaves an empty 0 x 0 picture:
    // a block that holds only its header.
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
  m_bCutAtMarker = dib.cutAtMarker;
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
  // A size the library refuses is refused before any row is made for it, with its own box.
  if (!JpegFile::TakesSize(static_cast<UINT>(width), static_cast<UINT>(height))) {
    ReportMessage(MessageKind::failure, "Write Error");
    return FALSE;
  }
  if (!ConvertibleTo24()) {
    ReportMessage(MessageKind::failure, "Not enough memory to save this image.");
    return FALSE;
  }
  // 24-bit rows are read where they lie; other depths are made 24-bit a batch of rows at a time,
  // the held image unchanged.
  const BOOL written =
      m_pInfo->biBitCount == 24
          ? JpegFile::WriteDibRows(path, m_pBits, static_cast<UINT>(width), static_cast<UINT>(height), quality)
          : JpegFile::WriteConvertedRows(
                path, static_cast<UINT>(width), static_cast<UINT>(height), quality,
                [](const void* image, LONG firstRow, LONG count, BYTE* out) {
                  static_cast<const CDibImage*>(image)->ConvertRows24(firstRow, count, out);
                },
                this);
  if (!written) {
    ReportMessage(MessageKind::failure, "Write Error");
    return FALSE;
  }
  return TRUE;
}
