// JPG files through the IJG library: between JpegFile's packed top-down RGB buffer and the held
// bottom-up, padded BGR bitmap.
#include <cstring>
#include <memory>
#include <new>

#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "platform/Host.h"

void CDibImage::LoadJpegIjg(CString path) {
  UINT width = 0;
  UINT height = 0;
  bool refused = false;
  std::unique_ptr<BYTE[]> rgb(JpegFile::ReadRgb(path, &width, &height, &refused));
  if (!rgb) {
    // Refused for its size or for memory: the message is shown and the held image stays.
    if (refused) return;
    // Any other failure leaves an empty 0 x 0 picture: a block that holds only its header.
    std::unique_ptr<BYTE[]> empty = AllocateBlock(sizeof(BITMAPINFOHEADER));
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

  // Top-down RGB becomes bottom-up BGR.
  JpegFile::SwapRedBlue(rgb.get(), width, height);
  DWORD size = 0;
  std::unique_ptr<BYTE[]> block = NewDib24(static_cast<LONG>(width), static_cast<LONG>(height), &size);
  if (!block || !JpegFile::FlipRows(rgb.get(), 3 * width, height)) {
    AfxMessageBox("JpegFile :\nOut of memory", MB_OK | MB_ICONERROR);
    return;
  }
  const std::size_t packed = static_cast<std::size_t>(width) * 3;
  const DWORD stride = Stride24(static_cast<LONG>(width));
  BYTE* bits = block.get() + sizeof(BITMAPINFOHEADER);
  for (UINT y = 0; y < height; ++y)
    std::memcpy(bits + static_cast<std::size_t>(y) * stride, rgb.get() + y * packed, packed);
  Adopt(std::move(block), size);
  m_nRowBytes = static_cast<LONG>(stride);
}

void CDibImage::SaveJpegIjg(CString path, int quality) {
  if (!HasImage()) {
    AfxMessageBox("There is no image to save.");
    return;
  }
  const LONG width = m_pInfo->biWidth;
  const LONG height = m_pInfo->biHeight;
  m_nWidth = width;
  m_nHeight = height;
  m_nRowBytes = width > 0 ? static_cast<LONG>(Stride24(width)) : 0;
  // The empty picture of a failed read, like any picture without pixels, cannot be written.
  if (width <= 0 || height <= 0) {
    AfxMessageBox("Write Error");
    return;
  }

  std::unique_ptr<BYTE[]> scratch;
  const BYTE* rows = Rows24(scratch);  // other depths as 24-bit rows; the held image unchanged
  const std::size_t packed = static_cast<std::size_t>(width) * 3;
  std::unique_ptr<BYTE[]> rgb(rows ? new (std::nothrow) BYTE[packed * static_cast<std::size_t>(height)] : nullptr);
  if (!rgb) {
    AfxMessageBox("Not enough memory to save this image.");
    return;
  }
  for (LONG y = 0; y < height; ++y) {
    std::memcpy(rgb.get() + static_cast<std::size_t>(y) * packed, rows + static_cast<std::size_t>(y) * m_nRowBytes,
                packed);
  }
  // Bottom-up BGR becomes top-down RGB.
  if (!JpegFile::FlipRows(rgb.get(), static_cast<UINT>(packed), static_cast<UINT>(height))) {
    AfxMessageBox("Not enough memory to save this image.");
    return;
  }
  JpegFile::SwapRedBlue(rgb.get(), static_cast<UINT>(width), static_cast<UINT>(height));
  if (!JpegFile::WriteRgb(path, rgb.get(), static_cast<UINT>(width), static_cast<UINT>(height), quality)) {
    AfxMessageBox("Write Error");
  }
}
