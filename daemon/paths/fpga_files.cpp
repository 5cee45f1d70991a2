/*
 * Finds the newest FPGA configuration file of a model prefix. The directory is scanned once; each
 * name is checked for prefix and extension and parsed into a stem and version. The highest version
 * of the first stem seen is kept.
 */
#include "fpga_files.hpp"

#include <dirent.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "qor_error_codes.h"

namespace qor::daemon {
namespace {

constexpr char kSubdirectory[] = "FpgaFiles";
constexpr char kExtension[] = ".CFD";
constexpr size_t kMaxSearchPath = 256;

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The version of a candidate name: the decimal number after its last "_", before the extension.
std::optional<uint32_t> versionOf(const std::string& name, const std::string& prefix, std::string& stem) {
  // The extension must match exactly, ".CFD" in capitals.
  if (name.compare(0, prefix.size(), prefix) != 0 || !endsWith(name, kExtension)) return std::nullopt;
  const size_t underscore = name.rfind('_');
  // An underscore inside the prefix does not count, so a name whose last underscore lies there has
  // no version.
  if (underscore == std::string::npos || underscore < prefix.size()) return std::nullopt;
  stem = name.substr(0, underscore);
  // strtoul stops at the first non-digit: "ABC_12.CFD" gives 12, and "ABC_x.CFD" gives 0.
  return static_cast<uint32_t>(strtoul(name.c_str() + underscore + 1, nullptr, 10));
}

}  // namespace

std::variant<FpgaFile, PathStatus> findFpgaFile(const std::string& directory, const std::string& prefix) {
  const std::string folder = directory + "/" + kSubdirectory;
  // The truncated path is only used in the error text.
  const std::string searchPath = (folder + "/" + prefix + "*").substr(0, kMaxSearchPath - 1);
  // The listing is closed on every return.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  const auto notFound = [&] {
    return pathError(QOR_ERR_SERVER_FILE_NOT_FOUND, "could not find fpga file '%s'", searchPath.c_str());
  };
  if (!listing) return notFound();
  bool prefixSeen = false;
  std::string fixedStem;
  FpgaFile best;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    prefixSeen = true;
    std::string stem;
    const auto version = versionOf(name, prefix, stem);
    if (!version) continue;
    // readdir order is not sorted, so which stem is fixed depends on directory order.
    if (fixedStem.empty()) fixedStem = stem;
    // The strict comparison keeps the first of equal versions and never takes version 0.
    if (stem != fixedStem || *version <= best.version) continue;
    best = {*version, folder + "/" + name};
  }
  if (!prefixSeen) return notFound();
  // Matching names existed, but none gave a version above 0.
  if (best.version == 0) return pathError(QOR_ERR_SERVER_FILE_NOT_FOUND, "could not find a suitable fpga file");
  return best;
}

}  // namespace qor::daemon
