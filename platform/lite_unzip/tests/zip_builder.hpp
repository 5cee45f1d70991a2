// ZIP archives made byte by byte for the tests, with the faults an archive reader must catch: items stored as they
// are, optionally under the traditional ZIP password scheme or with ZIP64 sizes, directory entries that may lie about
// the CRC or the size, and items of zeros that inflate to far more than the archive holds. Test tooling only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor::test {

using ZipBytes = std::vector<uint8_t>;

struct ZipEntry {
  std::string name;
  ZipBytes data = {};
  std::optional<std::string> password = std::nullopt;  // encrypted with it
  bool zip64 = false;                                  // sizes in the ZIP64 extra field
  std::optional<uint32_t> crc = std::nullopt;          // a CRC-32 other than the data's
  std::optional<uint64_t> size = std::nullopt;         // an uncompressed size other than the data's
  uint64_t deflatedZeros = 0;                          // when not 0, the data instead: that many zero bytes, deflated
};

// The archive of the entries, in their order; a ZIP64 end record when any entry is ZIP64.
ZipBytes buildZip(const std::vector<ZipEntry>& entries);

// Writes the archive to path; false on any error.
bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

uint32_t crc32Of(const ZipBytes& data);

}  // namespace qor::test
