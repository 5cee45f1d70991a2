// The library's bitmap files (qor_lvds_bitmap.h) for its own functions: a bitmap's row geometry without 32-bit wrap,
// a file read whole after its headers passed every check against the file, and the in-place row conversions.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "qor_kit/call.hpp"
#include "qor_lvds_bitmap.h"

namespace qor::lvds {

struct BitmapGeometry {
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t bitsPerPixel = 0;

  uint64_t rowBytes() const { return bitsPerPixel / 8 * width; }
  // A file's row: padded to a multiple of 4 bytes.
  uint64_t stride() const { return (bitsPerPixel * width + 31) / 32 * 4; }
  uint64_t paddedSize() const { return stride() * height; }
};

// 8, 16, 24 and 32 bits per pixel: whole bytes, as the grabbers and generators deliver and take them.
bool supportedDepth(uint64_t bitsPerPixel);

struct FreeDeleter {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using FileImage = std::unique_ptr<uint8_t, FreeDeleter>;

struct LoadedBitmap {
  FileImage image;  // the whole file, freed with free()
  uint32_t fileSize = 0;
  uint32_t pixelOffset = 0;
  uint32_t pixelSize = 0;  // at least geometry.paddedSize(), within the file
  BitmapGeometry geometry;
  bool bottomUp = false;
};

// Qor_Lvds_LoadBitmapDataFromFile's work.
uint32_t loadBitmap(const kit::Call& call, const char* path, LoadedBitmap& bitmap);
// Qor_Lvds_Bitmap_BuildPixelArray's work.
uint32_t buildPixelArray(const kit::Call& call, bool flip, const BitmapGeometry& geometry, uint64_t bufferSpace,
                         uint32_t* size, uint8_t* data);
// Reverses the order of rows of stride bytes in place; false when the row buffer cannot be had.
bool flipRows(uint8_t* data, uint64_t stride, uint64_t rows);

}  // namespace qor::lvds
