// Bitmap files. A file is untrusted: only a regular file is read, and its headers are checked against the file itself
// before its image is allocated, so a header that lies about sizes costs nothing. Saving converts the caller's rows in
// place, row by row, and checks the room for the padded rows before the first byte moves; a saved file takes the old
// one's place only whole.
#include "bitmap_file.hpp"

#include <cstring>
#include <new>

#include "lvds_library.hpp"
#include "qor_error_codes.h"
#include "qor_file_replacement.hpp"
#include "qor_regular_file.hpp"

namespace qor::lvds {

namespace {

constexpr uint32_t kInfoHeaderSize = sizeof(Qor_Lvds_BitmapInfoHeader_t);
constexpr uint32_t kHeadersSize = sizeof(Qor_Lvds_BitmapFileHeader_t) + kInfoHeaderSize;
static_assert(kHeadersSize == QOR_LVDS_BITMAP_PIXEL_OFFSET);
// The largest side a saved bitmap can have, since the save API takes 16-bit width and height;
// loading allows the same range.
constexpr int64_t kLargestSide = UINT16_MAX;

// Both headers are read from offset 0 as one block; the static_assert ensures there is no padding
// between them.
struct Headers {
  Qor_Lvds_BitmapFileHeader_t file;
  Qor_Lvds_BitmapInfoHeader_t info;
};
static_assert(sizeof(Headers) == kHeadersSize);

uint32_t fileError(const kit::Call& call, const char* text) { return call.fail(kLvds.code(kFileError), "%s", text); }

uint32_t invalid(const kit::Call& call, const char* text) {
  return call.fail(kLvds.code(kInvalidParameter), "%s", text);
}

// The geometry of headers that passed the checks of the headers alone.
uint32_t checkHeaders(const kit::Call& call, const Headers& headers, uint64_t realSize, LoadedBitmap& bitmap) {
  // Only after every check passes are bitmap's geometry, row order and sizes complete; on failure
  // they may be partly set.
  const auto& [file, info] = headers;
  if (file.magic[0] != 'B' || file.magic[1] != 'M') return fileError(call, "no valid bitmap file");
  if (info.compression != 0) return fileError(call, "not a valid uncompressed bitmap");
  if (file.fileSize != realSize) return fileError(call, "reported file size is corrupt");
  // Widened to 64 bits so that negating and range-checking any 32-bit height cannot overflow; a
  // negative height marks top-down rows.
  const int64_t height = info.height;
  if (info.size < kInfoHeaderSize || info.planes != 1 || !supportedDepth(info.bitsPerPixel) || info.width <= 0 ||
      info.width > kLargestSide || height == 0 || height < -kLargestSide || height > kLargestSide) {
    return fileError(call, "no valid bitmap file");
  }
  // The info header may be longer than the struct, so the pixels must start after its declared end
  // and inside the file.
  const uint64_t headersEnd = uint64_t{sizeof file} + info.size;
  if (file.pixelOffset < headersEnd || file.pixelOffset > realSize) return fileError(call, "no valid bitmap file");
  bitmap.geometry = {static_cast<uint64_t>(info.width), static_cast<uint64_t>(height < 0 ? -height : height),
                     info.bitsPerPixel};
  bitmap.bottomUp = height > 0;
  // A size of 0 is allowed for uncompressed rows: they are as long as the geometry makes them.
  const uint64_t rows = bitmap.geometry.paddedSize();
  // Uncompressed rows are as long as the geometry makes them, so a stored pixel size of 0 stands
  // for that padded size; any stated size must be at least that and fit in the file after
  // pixelOffset.
  const uint64_t pixelSize = info.pixelSize != 0 ? info.pixelSize : rows;
  if (pixelSize < rows || file.pixelOffset + pixelSize > realSize) {
    return fileError(call, "reported file size is corrupt");
  }
  // The casts cannot lose bits: the file was read with a UINT32_MAX limit and pixelSize lies
  // within it.
  bitmap.fileSize = static_cast<uint32_t>(realSize);
  bitmap.pixelOffset = file.pixelOffset;
  bitmap.pixelSize = static_cast<uint32_t>(pixelSize);
  return 0;
}

uint32_t writeBitmap(const kit::Call& call, const Headers& headers, const uint8_t* pixels, uint32_t pixelSize,
                     const char* path) {
  // The replacement file takes the path's place only through a successful finish, so any failed
  // write leaves the old file, or none.
  FileReplacement file(path);
  if (const int error = file.error()) return call.fail(kLvds.code(kFileError), "%s", std::strerror(error));
  const char* failure = nullptr;
  if (file.write(&headers.file, sizeof headers.file) != 0) {
    failure = "error writing bitmap file header to '%s'";
  } else if (file.write(&headers.info, sizeof headers.info) != 0) {
    failure = "error writing bitmap info header to '%s'";
  } else if (file.write(pixels, pixelSize) != 0 || file.finish() != 0) {
    failure = "error writing RGB data to '%s'";
  }
  // Half a bitmap would pass for an image later: the old file, or none, stays.
  return failure == nullptr ? 0 : call.fail(kLvds.code(kFileError), failure, path);
}

}  // namespace

bool supportedDepth(uint64_t bitsPerPixel) {
  return bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

// Swaps rows from both ends toward the middle: with 5 rows, 0 with 4 and 1 with 3, while row 2
// stays; false only when the one-row buffer cannot be allocated, with data then unchanged.
bool flipRows(uint8_t* data, uint64_t stride, uint64_t rows) {
  if (rows < 2 || stride == 0) return true;
  const std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[stride]);
  if (!row) return false;
  for (uint64_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::memcpy(row.get(), data + top * stride, stride);
    std::memcpy(data + top * stride, data + bottom * stride, stride);
    std::memcpy(data + bottom * stride, row.get(), stride);
  }
  return true;
}

// *size is in: the bytes of image data the caller holds, and out: the padded size once rows were
// moved; data is converted in place within bufferSpace.
uint32_t buildPixelArray(const kit::Call& call, bool flip, const BitmapGeometry& geometry, uint64_t bufferSpace,
                         uint32_t* size, uint8_t* data) {
  if (uint32_t code = call.checkPointer(size, "size")) return code;
  if (uint32_t code = call.checkPointer(data, "data")) return code;
  if (!supportedDepth(geometry.bitsPerPixel)) {
    return call.fail(kLvds.code(kInvalidParameter), "%u bits per pixel are not supported",
                     static_cast<unsigned>(geometry.bitsPerPixel));
  }
  const uint64_t rowBytes = geometry.rowBytes();
  const uint64_t stride = geometry.stride();
  const uint64_t packed = rowBytes * geometry.height;
  const uint64_t padded = stride * geometry.height;
  // The padded image and the caller's stated data must both lie within the buffer before any byte
  // moves.
  if (padded > bufferSpace || *size > bufferSpace) return invalid(call, "internal pixel buffer is too small");
  if (*size < packed) {
    return call.fail(kLvds.code(kInvalidParameter), "pixel data (%u bytes) < image (%llu bytes)", *size,
                     static_cast<unsigned long long>(packed));
  }
  // Already padded rows with no flip need no work, and *size keeps the caller's value.
  if (rowBytes == stride && !flip) return 0;
  // With flip the image is the last rows of the data.
  if (flip && *size > packed) std::memmove(data, data + (*size - packed), packed);
  // From the last row back: a row's place in the padded array never lies below the packed rows still to move.
  for (uint64_t row = geometry.height; row-- > 0;) {
    std::memmove(data + row * stride, data + row * rowBytes, rowBytes);
    std::memset(data + row * stride + rowBytes, 0, stride - rowBytes);
  }
  // The flip comes after padding, so rows are swapped at the stride.
  if (flip && !flipRows(data, stride, geometry.height)) {
    return call.fail(kLvds.code(kNotEnoughMemory), "could not allocate internal buffer for bitmap conversion");
  }
  *size = static_cast<uint32_t>(padded);
  return 0;
}

uint32_t loadBitmap(const kit::Call& call, const char* path, LoadedBitmap& bitmap) {
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  // The format's sizes are 32-bit: a larger file is no bitmap.
  const RegularFile file(path, UINT32_MAX);
  switch (file.outcome()) {
    case RegularFileOutcome::Read:
      break;
    case RegularFileOutcome::CannotOpen:
    case RegularFileOutcome::CannotRead:
      return call.fail(QOR_ERR_API_FILE_NOT_FOUND, "failed to open file '%s' - %s", path, std::strerror(file.error()));
    case RegularFileOutcome::NotRegular:
      return call.fail(QOR_ERR_API_FILE_NOT_FOUND, "failed to open file '%s' - no regular file", path);
    case RegularFileOutcome::TooLarge:
      return fileError(call, "no valid bitmap file");
  }
  const uint64_t realSize = file.size();
  Headers headers{};
  // Anything shorter than both headers cannot be a bitmap.
  if (realSize < sizeof headers) return fileError(call, "no valid bitmap file");
  if (readFully(file.fd(), &headers, sizeof headers, 0) != static_cast<ssize_t>(sizeof headers)) {
    return call.fail(kLvds.code(kFileError), "error reading file '%s'", path);
  }
  if (uint32_t code = checkHeaders(call, headers, realSize, bitmap)) return code;

  // The buffer holds the whole file, headers included, from offset 0; it comes from malloc and
  // passes to the caller in Qor_Lvds_LoadBitmapDataFromFile.
  FileImage image(static_cast<uint8_t*>(std::malloc(bitmap.fileSize)));
  if (!image) return call.fail(kLvds.code(kNotEnoughMemory), "could not allocate buffer for file");
  // The headers read again must be those checked: a file that changed meanwhile is not taken.
  if (readFully(file.fd(), image.get(), bitmap.fileSize, 0) != static_cast<ssize_t>(bitmap.fileSize) ||
      std::memcmp(image.get(), &headers, sizeof headers) != 0) {
    return call.fail(kLvds.code(kFileError), "error reading file '%s'", path);
  }
  // A stored pixel size of 0 is replaced in the returned image by the computed one, so its header
  // agrees with the pixelSize reported to the caller.
  if (headers.info.pixelSize == 0) {
    std::memcpy(image.get() + sizeof headers.file + offsetof(Qor_Lvds_BitmapInfoHeader_t, pixelSize), &bitmap.pixelSize,
                sizeof bitmap.pixelSize);
  }
  bitmap.image = std::move(image);
  return 0;
}

}  // namespace qor::lvds

using namespace qor;
using namespace qor::lvds;

extern "C" {

// Validates mode, pointers and sides, pads and optionally flips the caller's rows in place, then
// writes both headers and the padded rows in one replacement.
uint32_t Qor_Lvds_SaveBitmapToFile(uint32_t port, Qor_Lvds_BitmapMode_t mode, uint16_t width, uint16_t height,
                                   uint8_t bitsPerPixel, uint32_t bufferSpace, uint8_t* pixels, const char* path) try {
  const kit::Call call(kLvds, port);
  if (mode != QOR_LVDS_BITMAP_TOP_DOWN && mode != QOR_LVDS_BITMAP_BOTTOM_UP) {
    return call.fail(kLvds.code(kUnknownMode), "bitmap mode %u is unknown", static_cast<unsigned>(mode));
  }
  if (uint32_t code = call.checkPointer(pixels, "pixels")) return code;
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  // A bitmap without pixels would not load again.
  if (width == 0 || height == 0) return invalid(call, "width and height of a bitmap must not be 0");
  const BitmapGeometry geometry{width, height, bitsPerPixel};
  // The padded rows plus headers must fit the 32-bit file size field.
  if (geometry.paddedSize() + kHeadersSize > UINT32_MAX) return invalid(call, "image too large for a bitmap file");
  // The caller's buffer is taken to hold exactly the packed image; buildPixelArray replaces this
  // with the padded size.
  uint32_t pixelSize = static_cast<uint32_t>(geometry.rowBytes() * height);
  if (uint32_t code =
          buildPixelArray(call, mode == QOR_LVDS_BITMAP_BOTTOM_UP, geometry, bufferSpace, &pixelSize, pixels)) {
    return code;
  }
  Headers headers{};
  headers.file.magic[0] = 'B';
  headers.file.magic[1] = 'M';
  headers.file.fileSize = pixelSize + kHeadersSize;
  headers.file.pixelOffset = kHeadersSize;
  headers.info.size = kInfoHeaderSize;
  headers.info.width = width;
  // A negative height marks top-down rows, matching checkHeaders' bottomUp = height > 0.
  headers.info.height = mode == QOR_LVDS_BITMAP_TOP_DOWN ? -int32_t{height} : int32_t{height};
  headers.info.planes = 1;
  headers.info.bitsPerPixel = bitsPerPixel;
  headers.info.pixelSize = pixelSize;
  return writeBitmap(call, headers, pixels, pixelSize, path);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Bitmap_BuildPixelArray(uint32_t port, bool flip, uint16_t width, uint16_t height,
                                         uint8_t bitsPerPixel, uint32_t bufferSpace, uint32_t* size,
                                         uint8_t* data) try {
  const kit::Call call(kLvds, port);
  return buildPixelArray(call, flip, BitmapGeometry{width, height, bitsPerPixel}, bufferSpace, size, data);
} catch (...) {
  return kLvds.failedCall(port);
}

// image and fileSize are required, while pixelOffset and pixelSize are written only when given; on
// success the caller owns the malloc'ed file image.
uint32_t Qor_Lvds_LoadBitmapDataFromFile(uint32_t port, const char* path, uint8_t** image, uint32_t* fileSize,
                                         uint32_t* pixelOffset, uint32_t* pixelSize) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = call.checkPointer(image, "image")) return code;
  if (uint32_t code = call.checkPointer(fileSize, "fileSize")) return code;
  LoadedBitmap bitmap;
  if (uint32_t code = loadBitmap(call, path, bitmap)) return code;
  *fileSize = bitmap.fileSize;
  if (pixelOffset != nullptr) *pixelOffset = bitmap.pixelOffset;
  if (pixelSize != nullptr) *pixelSize = bitmap.pixelSize;
  *image = bitmap.image.release();
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
