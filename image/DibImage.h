// CDibImage: the one in-memory image of a document, held as a Windows device-independent bitmap
// (40-byte BITMAPINFOHEADER, colour table, bottom-up pixel rows) in a single block, with its
// palette and the path of the shared temporary BMP file.
#pragma once

#include <memory>

#include "platform/CString.h"
#include "platform/DC.h"
#include "platform/LargeBlock.h"
#include "platform/Palette.h"
#include "platform/Types.h"

namespace orvo {
struct CodecOptions;
}  // namespace orvo
struct Jpeg2000Outcome;
class CBmpWriteAhead;

class CDibImage {
 public:
  CDibImage();
  ~CDibImage();
  CDibImage(const CDibImage&) = delete;
  CDibImage& operator=(const CDibImage&) = delete;

  // BMP files (DibImage.cpp). A load that fails leaves the held image as it was.
  BOOL LoadBmp(const char* path);
  BOOL SaveBmp(const char* path);
  // Draws the whole image into (x, y, width, height); -1 means the image's own width or height.
  BOOL Draw(CDC* pDC, int x, int y, int width = -1, int height = -1);
  BOOL PreparePalette(CDC* pDC);

  // JPEG 2000 through the outside transcoder and the temporary BMP (Jpeg2000.cpp); outcome, where
  // given, receives the reason of a failure, and threads are OpenJPEG's (0: its default).
  BOOL LoadJpeg2000(const char* path);
  BOOL SaveJpeg2000(const char* path, int ratio);
  BOOL LoadJpeg2000(const char* path, Jpeg2000Outcome* outcome, int threads);
  BOOL SaveJpeg2000(const char* path, int ratio, Jpeg2000Outcome* outcome, int threads);

  // JPEG: the IJG path (JpegIjg.cpp) or the own codec (JpegOwn.cpp), by the library given
  // (JPEGLIB_IJG or JPEGLIB_ORVO), or without one by g_nJpegLib. The saves return whether the
  // file was written. The own codec codes with the options given (path, threads, pool), else
  // with the process's.
  void LoadJpeg(CString path);
  void SaveJpeg(CString path, int quality);
  void LoadJpeg(CString path, int library);
  BOOL SaveJpeg(CString path, int quality, int library);
  void LoadJpeg(CString path, int library, const orvo::CodecOptions& codec);
  BOOL SaveJpeg(CString path, int quality, int library, const orvo::CodecOptions& codec);
  void LoadJpegIjg(CString path);
  BOOL SaveJpegIjg(CString path, int quality);
  void LoadJpegOwn(CString path);
  BOOL SaveJpegOwn(CString path, int quality);
  void LoadJpegOwn(CString path, const orvo::CodecOptions& codec);
  BOOL SaveJpegOwn(CString path, int quality, const orvo::CodecOptions& codec);

  // JPP, the own compact stream (JpegOwn.cpp); SaveJpp returns the stream bytes written, 0 on
  // failure.
  BOOL LoadJpp(const char* path);
  int SaveJpp(const char* path);
  BOOL LoadJpp(const char* path, const orvo::CodecOptions& codec);
  int SaveJpp(const char* path, const orvo::CodecOptions& codec);

  // --- Helpers shared by the format adapters ---

  // A new uninitialised block of size bytes, or null when it can't be had (never throws). Large
  // blocks come aligned for huge pages, so filling a fresh bitmap costs few page faults.
  static LargeBlockPtr<BYTE> AllocateBlock(DWORD size);
  // A new block for a width x height 24-bit image with its header filled in (biSize 40,
  // biPlanes 1, biBitCount 24, BI_RGB, every other field 0) and rows of
  // ((3 x width + 3) / 4) x 4 bytes; the rows are not initialised. A 0 x 0 image is the header
  // alone. Null (size 0) for a negative dimension, a block too big for a BMP file's 32-bit size
  // field, or when no memory is had.
  static LargeBlockPtr<BYTE> NewDib24(LONG width, LONG height, DWORD* size);
  // Bytes per row of a 24-bit image: ((3 x width + 3) / 4) x 4.
  static DWORD Stride24(LONG width);
  // Whether a width x height 24-bit image can be held: a block of a 32-bit size that a BMP
  // file can carry.
  static bool FitsDib24(LONG width, LONG height);

  // The held image as 24-bit bottom-up rows (blue, green, red; Stride24 bytes per row), the
  // held image unchanged. For a 24-bit image this is m_pBits itself; any other depth is
  // converted into scratch. Null when no image is held or no memory is had.
  const BYTE* Rows24(std::unique_ptr<BYTE[]>& scratch) const;
  // Whether the held rows can be given as 24-bit rows (a depth ConvertRows24 reads, rows inside
  // the block), and the conversion of `count` of them from memory row `firstRow` into `out`
  // (Stride24 bytes per row), a band at a time, so that no whole second picture is made.
  bool ConvertibleTo24() const;
  void ConvertRows24(LONG firstRow, LONG count, BYTE* out) const;

  // The 14-byte file header SaveBmp writes in front of the held block.
  BITMAPFILEHEADER BmpFileHeader() const;

  // While set, the own codec's JPG and JPP loads write the picture into its BMP file as they
  // decode it (BmpWriteAhead.h); null: they do not.
  void WriteBmpAhead(CBmpWriteAhead* writer) { m_pWriteAhead = writer; }

  BOOL HasImage() const { return m_pDib != nullptr; }
  // Whether the held picture was decoded from a cut stream: its JPG or JPP reader needed data
  // past the end of the file or past a marker (and supplied zero bits there). False for an image
  // from any other load.
  bool IsInputCut() const { return m_bInputCut; }
  // With IsInputCut(): the data ran out at a marker inside the file (a marker in mid-scan, or
  // damaged codes that read on to the EOI), so the file may be whole in length though its
  // picture data is damaged; false when the file simply ends before its picture data does.
  bool IsInputCutAtMarker() const { return m_bInputCut && m_bCutAtMarker; }

  // The largest block a BMP file can carry: its 32-bit bfSize counts the 14 header bytes too.
  static constexpr DWORD kMaxDibSize = 0xFFFFFFFFu - 14;

 private:
  // Replaces the held image whole with a block in the held form (40-byte header, colour table
  // by the colour-count rule, then the rows): frees the old block and palette, sets every
  // field from the new header and builds the palette when the image has a colour table.
  // The caller has checked the block; the holder owns it from here.
  void Adopt(LargeBlockPtr<BYTE> block, DWORD size);
  // Builds m_palette from the colour table (which must be held); no palette if memory fails.
  void BuildPalette();

  // After an own-codec load: the write ahead committed when the picture decoded whole, dropped
  // otherwise.
  void FinishWriteAhead();

  bool m_bInputCut = false;
  bool m_bCutAtMarker = false;
  CBmpWriteAhead* m_pWriteAhead = nullptr;

 public:
  LONG m_nWidth = 0;
  LONG m_nHeight = 0;
  LONG m_nRowBytes = 0;  // 24-bit stride; set and read by the IJG path only
  DWORD m_dwDibSize = 0;
  BYTE* m_pDib = nullptr;  // owned (freed with std::free); null while no image is held
  BYTE* m_pBits = nullptr;
  BITMAPINFOHEADER* m_pInfo = nullptr;
  CPalette m_palette;
  RGBQUAD* m_pColors = nullptr;
  int m_nColors = 0;
  CString m_strTempPath;
};
