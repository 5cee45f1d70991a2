/*
 * The checks that the exported functions make before anything reaches the device: the port's
 * interface, zero flags, the root directory (range-checked, or mapped from the API's types) and a
 * given path. Each returns 0 or the code that the call failed with.
 */
#include "fs_library.hpp"

#include "qor_api.h"

namespace qor::fs {
namespace {

constexpr uint32_t kLastFirmwareRoot = 2;
constexpr const char* kUnknownRootText = "root directory type is unknown";

}  // namespace

uint32_t checkFileSystem(const kit::Call& call) {
  // Only the low byte of the interface type is compared. On a mismatch the port itself is checked
  // first, so a bad handle gets the handle's code, not "wrong interface type".
  if ((Qor_GetInterfaceType(call.port()) & 0xFFu) == QOR_INTERFACE_FILE_SYSTEM) return 0;
  if (uint32_t code = call.checkPort()) return code;
  return call.fail(kFs.code(kWrongInterfaceType), "FS Interface expected");
}

uint32_t checkNoFlags(const kit::Call& call, uint32_t flags) {
  return flags != 0 ? call.fail(kFs.code(kUnknownFlag)) : 0;
}

uint32_t checkFileSystemAndFlags(const kit::Call& call, uint32_t flags) {
  if (uint32_t code = checkFileSystem(call)) return code;
  return checkNoFlags(call, flags);
}

uint32_t firmwareRoot(const kit::Call& call, uint32_t root, uint8_t* firmware) {
  if (root > kLastFirmwareRoot) return call.fail(kFs.code(kInvalidParameter), "%s", kUnknownRootText);
  *firmware = static_cast<uint8_t>(root);
  return 0;
}

uint32_t rootOfApiType(const kit::Call& call, uint8_t rootType, uint8_t* firmware) {
  if (rootType > 1) return call.fail(kFs.code(kInvalidParameter), "%s", kUnknownRootText);
  *firmware = static_cast<uint8_t>(rootType + 1);
  return 0;
}

uint32_t checkPath(const kit::Call& call, const char* path, const char* name) { return call.checkPointer(path, name); }

}  // namespace qor::fs
