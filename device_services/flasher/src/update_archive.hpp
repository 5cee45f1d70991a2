// An update package's items, read whole into memory before anything else happens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::flasher {

// The largest package the flasher holds in memory: every item's data together. Far beyond any update package, and far
// below what a host should commit to one.
inline constexpr uint64_t kMaxPackageBytes = uint64_t{256} << 20;

struct ArchiveItem {
  std::string name;           // behind the last '/' of the item's name in the archive
  std::vector<uint8_t> data;  // the uncompressed data; checked against the archive's CRC and size
};

class UpdateArchive {
 public:
  std::vector<ArchiveItem>& items() { return items_; }
  const std::vector<ArchiveItem>& items() const { return items_; }
  // The item of that whole name; of two with one name the later in the archive.
  const ArchiveItem* find(std::string_view name) const;
  const ArchiveItem* script() const { return find("info.txt"); }

 private:
  std::vector<ArchiveItem> items_;  // in archive order
};

// Reads every item of the archive at path (with the built-in password when its first item asks for one) and checks
// that it holds "info.txt". An item's memory grows with its data as they arrive, never ahead of them on the word of the
// archive's directory. 0 or the failure, recorded: 0x2110006 for an archive that cannot be read whole, 0x2110007 for
// one whose directory claims more than kMaxPackageBytes, 0x2110100 without "info.txt".
uint32_t readUpdateArchive(const char* path, UpdateArchive& archive);

}  // namespace qor::flasher
