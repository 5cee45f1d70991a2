#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "LiteUnzip.h"
#include "qor_regular_file.hpp"
#include "unzip_results.hpp"

struct UnzipArchive {
  zip_t* archive;
};

namespace {

using lite_unzip::extractionResult;

// The data of an item pass in pieces of this size.
constexpr size_t kPieceSize = 64 * 1024;

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ItemFile = std::unique_ptr<zip_file_t, FileCloser>;

// Fills the record from the directory's entry of item->index, and stat when given.
uint32_t describe(zip_t* archive, UnzipItem* item, zip_stat_t* statOut = nullptr) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (item->index < 0 || item->index >= count) return UNZIP_ERR_INDEX;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(item->index), 0, &stat) != 0) {
    return lite_unzip::openResult(zip_error_code_zip(zip_get_error(archive)));
  }
  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if ((stat.valid & kNeeded) != kNeeded) return UNZIP_ERR_NOT_ARCHIVE;
  const size_t nameLength = std::strlen(stat.name);
  if (nameLength >= UNZIP_NAME_SIZE) return UNZIP_ERR_NAME;
  std::memcpy(item->name, stat.name, nameLength + 1);
  item->uncompressedSize = stat.size;
  item->compressedSize = stat.comp_size;
  if (statOut != nullptr) *statOut = stat;
  return UNZIP_OK;
}

// Checked before the item's open, not left to it: libzip's open leaks on some methods that it cannot serve.
bool methodsServed(const zip_stat_t& stat) {
  const bool encryption =
      stat.encryption_method == ZIP_EM_NONE || zip_encryption_method_supported(stat.encryption_method, 0) != 0;
  return encryption && zip_compression_method_supported(stat.comp_method, 0) != 0;
}

// Hands the item's data on as they inflate, never more than the directory's size, and reads on to the end of the
// data, where libzip checks the CRC and the size against the directory.
uint32_t readPieces(zip_file_t* file, uint64_t size, UnzipSink sink, void* context) {
  const std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kPieceSize]);
  if (!piece) return UNZIP_ERR_MEMORY;
  for (uint64_t done = 0;;) {
    const zip_int64_t got = zip_fread(file, piece.get(), kPieceSize);
    if (got < 0) return extractionResult(zip_error_code_zip(zip_file_get_error(file)));
    if (got == 0) return done == size ? UNZIP_OK : UNZIP_ERR_SIZE;
    if (static_cast<uint64_t>(got) > size - done) return UNZIP_ERR_SIZE;
    done += static_cast<uint64_t>(got);
    if (uint32_t result = sink(context, piece.get(), static_cast<uint64_t>(got))) return result;
  }
}

// The record of item->index, for an item whose data this library can extract; UNZIP_DIRECTORY for a directory.
uint32_t describeServed(zip_t* archive, UnzipItem* item) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (uint32_t result = describe(archive, item, &stat)) return result;
  if (std::string_view(item->name).ends_with('/')) return UNZIP_DIRECTORY;
  return methodsServed(stat) ? UNZIP_OK : UNZIP_ERR_UNSUPPORTED;
}

uint32_t extract(zip_t* archive, const UnzipItem* item, UnzipSink sink, void* context) {
  const ItemFile file(zip_fopen_index(archive, static_cast<zip_uint64_t>(item->index), 0));
  if (!file) return extractionResult(zip_error_code_zip(zip_get_error(archive)));
  return readPieces(file.get(), item->uncompressedSize, sink, context);
}

struct BufferSink {
  uint8_t* buffer;
  uint64_t filled;
};

// The caller's buffer holds the directory's size, which readPieces never passes.
uint32_t intoBuffer(void* context, const void* data, uint64_t length) {
  auto* sink = static_cast<BufferSink*>(context);
  std::memcpy(sink->buffer + sink->filled, data, length);
  sink->filled += length;
  return UNZIP_OK;
}

}  // namespace

uint32_t UnzipOpenFileA(UnzipHandle* handle, const char* path, const char* password) {
  if (handle == nullptr) return UNZIP_ERR_ARGUMENT;
  *handle = nullptr;
  if (path == nullptr) return UNZIP_ERR_ARGUMENT;
  // Only a regular file is an archive: a FIFO or a device is refused before anything waits for it.
  qor::RegularFile file(path, UINT64_MAX);
  if (!file.isOpen()) return UNZIP_ERR_OPEN;
  auto* open = new (std::nothrow) UnzipArchive{nullptr};
  if (open == nullptr) return UNZIP_ERR_MEMORY;
  int error = 0;
  open->archive = zip_fdopen(file.fd(), 0, &error);
  if (open->archive == nullptr) {
    delete open;
    return lite_unzip::openResult(error);
  }
  file.release();  // the archive's now, closed with it
  if (password != nullptr && zip_set_default_password(open->archive, password) != 0) {
    UnzipClose(open);
    return UNZIP_ERR_MEMORY;
  }
  *handle = open;
  return UNZIP_OK;
}

uint32_t UnzipGetItemA(UnzipHandle handle, UnzipItem* item) {
  if (handle == nullptr || item == nullptr) return UNZIP_ERR_ARGUMENT;
  if (item->index == -1) {
    const zip_int64_t count = zip_get_num_entries(handle->archive, 0);
    if (count < 0 || count > INT32_MAX) return UNZIP_ERR_NOT_ARCHIVE;
    item->index = static_cast<int32_t>(count);
    return UNZIP_OK;
  }
  return describe(handle->archive, item);
}

uint32_t UnzipItemToSink(UnzipHandle handle, UnzipItem* item, UnzipSink sink, void* context) {
  if (handle == nullptr || item == nullptr || sink == nullptr) return UNZIP_ERR_ARGUMENT;
  if (uint32_t result = describeServed(handle->archive, item)) return result;
  return extract(handle->archive, item, sink, context);
}

uint32_t UnzipItemToBuffer(UnzipHandle handle, void* buffer, uint64_t size, UnzipItem* item) {
  if (handle == nullptr || item == nullptr) return UNZIP_ERR_ARGUMENT;
  if (uint32_t result = describeServed(handle->archive, item)) return result;
  if (buffer == nullptr && item->uncompressedSize > 0) return UNZIP_ERR_ARGUMENT;
  if (size < item->uncompressedSize) return UNZIP_ERR_BUFFER;
  BufferSink sink{static_cast<uint8_t*>(buffer), 0};
  return extract(handle->archive, item, intoBuffer, &sink);
}

uint32_t UnzipClose(UnzipHandle handle) {
  if (handle == nullptr) return UNZIP_OK;
  zip_discard(handle->archive);  // read only: nothing to write back
  delete handle;
  return UNZIP_OK;
}

uint32_t UnzipFormatMessageA(uint32_t result, char* text, uint32_t size) {
  const char* message = lite_unzip::resultText(result);
  const auto length = static_cast<uint32_t>(std::strlen(message));
  if (text == nullptr || size == 0) return length;
  const uint32_t copied = std::min(length, size - 1);
  std::memcpy(text, message, copied);
  text[copied] = '\0';
  return length;
}
