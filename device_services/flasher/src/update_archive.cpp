#include "update_archive.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "LiteUnzip.h"
#include "flasher_library.hpp"

namespace qor::flasher {
namespace {

// The password that packages whose first item is encrypted have always been made with.
constexpr char kBuiltInPassword[] = "604reflow318";

struct Closer {
  void operator()(UnzipArchive* handle) const { UnzipClose(handle); }
};
using Archive = std::unique_ptr<UnzipArchive, Closer>;

uint32_t archiveFailure(const char* path, uint32_t result) {
  char text[100];
  UnzipFormatMessageA(result, text, sizeof text);
  return fail(kFlasherError, "failed to process file '%s' - %s", path, text);
}

uint32_t open(const char* path, const char* password, Archive& archive) {
  UnzipHandle handle = nullptr;
  const uint32_t result = UnzipOpenFileA(&handle, path, password);
  archive.reset(handle);
  return result;
}

uint32_t outOfMemory() { return fail(kNotEnoughMemory, "could not allocate memory for an update file info item"); }

// An item's data grow with the pieces that arrive.
uint32_t keep(void* context, const void* data, uint64_t length) try {
  auto& kept = *static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  kept.insert(kept.end(), bytes, bytes + length);
  return UNZIP_OK;
} catch (const std::bad_alloc&) {
  return UNZIP_ERR_MEMORY;
}

// The room taken for an item before its data arrive: what its bytes in the archive can bring at the most, and never
// more than the directory says. A stored item's data are its bytes; deflate makes at most 1032 bytes of one. Growing
// by the pieces alone would copy and fault in a large item's data several times over.
uint64_t roomFor(const UnzipItem& item, uint64_t archiveBytes) {
  constexpr uint64_t kLargestInflation = 1032;
  const uint64_t carried = std::min(item.compressedSize, archiveBytes);
  const uint64_t inflated = carried > UINT64_MAX / kLargestInflation ? UINT64_MAX : carried * kLargestInflation;
  return std::min(item.uncompressedSize, inflated);
}

uint64_t sizeOf(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

std::string baseName(const char* name) {
  const std::string_view whole(name);
  const size_t slash = whole.rfind('/');
  return std::string(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
}

}  // namespace

const ArchiveItem* UpdateArchive::find(std::string_view name) const {
  for (auto item = items_.rbegin(); item != items_.rend(); ++item) {
    if (item->name == name) return &*item;
  }
  return nullptr;
}

uint32_t readUpdateArchive(const char* path, UpdateArchive& archive) {
  Archive handle;
  if (uint32_t result = open(path, nullptr, handle)) return archiveFailure(path, result);
  UnzipItem item{};
  item.index = -1;
  if (uint32_t result = UnzipGetItemA(handle.get(), &item)) return archiveFailure(path, result);
  const int32_t count = item.index;
  const uint64_t archiveBytes = sizeOf(path);
  uint64_t held = 0;
  for (int32_t index = 0; index < count; ++index) {
    item.index = index;
    if (uint32_t result = UnzipGetItemA(handle.get(), &item)) return archiveFailure(path, result);
    // The directory's size is the archive's word: it bounds what an item may bring, and what is taken before the
    // data arrive only as far as the archive's bytes can fill it. The extraction holds the item to it and checks it
    // against the data.
    if (item.uncompressedSize > kMaxPackageBytes - held) return outOfMemory();
    ArchiveItem& taken = archive.items().emplace_back();
    taken.name = baseName(item.name);
    try {
      taken.data.reserve(roomFor(item, archiveBytes));
    } catch (const std::bad_alloc&) {
      return outOfMemory();
    }
    uint32_t result = UnzipItemToSink(handle.get(), &item, keep, &taken.data);
    if (result == UNZIP_ERR_PASSWORD && index == 0) {
      taken.data.clear();
      handle.reset();
      if ((result = open(path, kBuiltInPassword, handle)) == UNZIP_OK) {
        result = UnzipItemToSink(handle.get(), &item, keep, &taken.data);
      }
    }
    if (result == UNZIP_ERR_MEMORY) return outOfMemory();
    if (result != UNZIP_OK && result != UNZIP_DIRECTORY) return archiveFailure(path, result);
    held += taken.data.size();
  }
  if (archive.script() == nullptr) {
    return fail(kUpdateFileInconsistent, "reading '%s' failed: %s", path, "'info.txt' not found");
  }
  return 0;
}

}  // namespace qor::flasher
