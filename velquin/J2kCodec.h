// JPEG 2000 through OpenJPEG: a file into a raster, a picture into a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Opj.h"
#include "Raster.h"
#include "platform/LargeBlock.h"

namespace velquin {

enum class J2kForm { CodeStream, Jp2File };

// Decodes the JPEG 2000 code stream or JP2 file at path (told apart by the first bytes).
bool DecodeJpeg2000(const std::string& path, Raster& raster);

// A BMP file in memory.
struct BmpBytes {
  LargeBlockPtr<std::uint8_t> data;
  std::size_t size = 0;
};
// The same file decoded straight into the BMP file that BuildBmp makes of the raster above,
// converted on `threads` threads (0: WorkerCount(), as the picture's size gains from).
bool DecodeJpeg2000(const std::string& path, BmpBytes& bmp, int threads = 0);
// Where the decoded BMP file is written: size bytes that the converting threads fill at once;
// null (its failure recorded) where none can be had.
using BmpPlace = std::function<std::uint8_t*(std::size_t size)>;
// The place that makes the file in bmp's block.
BmpPlace PlaceInBlock(BmpBytes& bmp);
// The same file written where place puts it (in bands where band decoding is on).
bool DecodeJpeg2000(const std::string& path, const BmpPlace& place, int threads = 0);
// Takes bytes [offset, offset + bytes) of the decoded BMP file once they are final, from any
// thread: every byte once, or, where a band failed and the picture is decoded whole after all,
// the whole file once more. False fails the decode.
using BmpWriter = std::function<bool(std::uint64_t offset, const std::uint8_t* data, std::size_t bytes)>;
// The same file handed to writer as it is made: a band's rows as soon as its codec is done, in
// the bands DecoderBands gives where band decoding is on (SetBandDecoding); where the picture is
// decoded whole, made where place puts it and then handed over whole.
bool DecodeJpeg2000(const std::string& path, const BmpPlace& place, const BmpWriter& writer, int threads = 0);
// The bands of rows a picture of `components` components is decoded in, each by an OpenJPEG codec
// of its own on one thread, when `threads` threads work on it on a machine of memoryBytes: 1
// (decoded whole) for small pictures, few threads, or too little memory.
std::uint32_t DecoderBands(std::uint32_t width, std::uint32_t height, std::uint32_t components, int threads,
                           std::uint64_t memoryBytes);
// Whether DecodeJpeg2000 takes DecoderBands' bands (off: always whole), for every thread.
void SetBandDecoding(bool enabled);
// The machine's memory (0 where unknown).
std::uint64_t MachineMemoryBytes();
// The same in the given number of bands (1: whole), handed to writer where there is one, else
// made where place puts it. The file does not depend on the bands.
bool DecodeJpeg2000(const std::string& path, const BmpPlace& place, int threads, std::uint32_t bands,
                    const BmpWriter& writer = {});

// The encoder's picture: channels (1 grey, 3 RGB) full-size unsigned 8-bit components whose
// samples are left for the caller to set (they are not cleared first). Null when the size is
// refused or cannot be held.
ImagePtr NewEncoderImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels);
// The same for rows [firstRow, endRow) of a picture `width` samples wide: the image lies at that
// offset on the grid.
ImagePtr NewEncoderImage(std::uint32_t width, std::uint32_t firstRow, std::uint32_t endRow, std::uint32_t channels);

// The first rows of the tiles a picture is coded in at this ratio: {0} for a single tile, or
// {0, boundary} for two stripes of rows (large pictures, lossy ratios).
std::vector<std::uint32_t> EncoderTileRows(std::uint32_t width, std::uint32_t height, int ratio);

// Encodes a picture made by NewEncoderImage into the file at path in the given form: ratio 1
// lossless, ratio > 1 one quality layer at that compression ratio. The file is complete when
// true is returned and untouched otherwise.
bool EncodeJpeg2000(ImagePtr image, J2kForm form, int ratio, const std::string& path);
// The same for the stripes EncoderTileRows gives, each made by NewEncoderImage for its rows, as
// one file of as many tiles. One stripe is coded as above.
bool EncodeJpeg2000(std::vector<ImagePtr> stripes, J2kForm form, int ratio, const std::string& path);
// The same for a raster.
bool EncodeJpeg2000(const Raster& raster, J2kForm form, int ratio, const std::string& path);

}  // namespace velquin
