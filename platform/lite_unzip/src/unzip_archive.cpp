#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "LiteUnzip.h"
#include "unzip_results.hpp"

struct UnzipArchive {
  zip_t* archive;
};

namespace {

using lite_unzip::extractionResult;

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

// Reads the item whole: exactly size bytes and then the end of its data, where libzip checks the CRC and the size
// against the directory.
uint32_t readWhole(zip_file_t* file, uint8_t* buffer, uint64_t size) {
  uint64_t done = 0;
  while (done < size) {
    const zip_int64_t got = zip_fread(file, buffer + done, size - done);
    if (got < 0) return extractionResult(zip_error_code_zip(zip_file_get_error(file)));
    if (got == 0) return UNZIP_ERR_SIZE;
    done += static_cast<uint64_t>(got);
  }
  uint8_t beyond;
  const zip_int64_t got = zip_fread(file, &beyond, 1);
  if (got < 0) return extractionResult(zip_error_code_zip(zip_file_get_error(file)));
  return got == 0 ? UNZIP_OK : UNZIP_ERR_SIZE;
}

}  // namespace

uint32_t UnzipOpenFileA(UnzipHandle* handle, const char* path, const char* password) {
  if (handle == nullptr) return UNZIP_ERR_ARGUMENT;
  *handle = nullptr;
  if (path == nullptr) return UNZIP_ERR_ARGUMENT;
  auto* open = new (std::nothrow) UnzipArchive{nullptr};
  if (open == nullptr) return UNZIP_ERR_MEMORY;
  int error = 0;
  open->archive = zip_open(path, ZIP_RDONLY, &error);
  if (open->archive == nullptr) {
    delete open;
    return lite_unzip::openResult(error);
  }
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

uint32_t UnzipItemToBuffer(UnzipHandle handle, void* buffer, uint64_t size, UnzipItem* item) {
  if (handle == nullptr || item == nullptr) return UNZIP_ERR_ARGUMENT;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (uint32_t result = describe(handle->archive, item, &stat)) return result;
  if (std::string_view(item->name).ends_with('/')) return UNZIP_DIRECTORY;
  if (!methodsServed(stat)) return UNZIP_ERR_UNSUPPORTED;
  if (buffer == nullptr && item->uncompressedSize > 0) return UNZIP_ERR_ARGUMENT;
  if (size < item->uncompressedSize) return UNZIP_ERR_BUFFER;
  const ItemFile file(zip_fopen_index(handle->archive, static_cast<zip_uint64_t>(item->index), 0));
  if (!file) return extractionResult(zip_error_code_zip(zip_get_error(handle->archive)));
  return readWhole(file.get(), static_cast<uint8_t*>(buffer), item->uncompressedSize);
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
