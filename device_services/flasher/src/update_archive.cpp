#include "update_archive.hpp"

#include <memory>
#include <new>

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
  uint64_t held = 0;
  for (int32_t index = 0; index < count; ++index) {
    item.index = index;
    if (uint32_t result = UnzipGetItemA(handle.get(), &item)) return archiveFailure(path, result);
    // The directory's size is the archive's word, not the data's: it bounds what is taken, the extraction checks it.
    if (item.uncompressedSize > kMaxPackageBytes - held) {
      return fail(kNotEnoughMemory, "could not allocate memory for an update file info item");
    }
    held += item.uncompressedSize;
    ArchiveItem& taken = archive.items().emplace_back();
    taken.name = baseName(item.name);
    try {
      taken.data.resize(item.uncompressedSize);
    } catch (const std::bad_alloc&) {
      return fail(kNotEnoughMemory, "could not allocate memory for an update file info item");
    }
    uint32_t result = UnzipItemToBuffer(handle.get(), taken.data.data(), taken.data.size(), &item);
    if (result == UNZIP_ERR_PASSWORD && index == 0) {
      handle.reset();
      if ((result = open(path, kBuiltInPassword, handle)) == UNZIP_OK) {
        result = UnzipItemToBuffer(handle.get(), taken.data.data(), taken.data.size(), &item);
      }
    }
    if (result != UNZIP_OK && result != UNZIP_DIRECTORY) return archiveFailure(path, result);
  }
  if (archive.script() == nullptr) {
    return fail(kUpdateFileInconsistent, "reading '%s' failed: %s", path, "'info.txt' not found");
  }
  return 0;
}

}  // namespace qor::flasher
