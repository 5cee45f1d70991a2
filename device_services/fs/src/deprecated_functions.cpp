// The deprecated file-system functions: no flags, and always the device's first root (0).
#include "device_operations.hpp"
#include "file_listing.hpp"
#include "fs_library.hpp"
#include "qor_fs_files.h"

using qor::fs::kFs;
using qor::kit::Call;

namespace {

// Every deprecated function uses this firmware root and has no flags argument, so no root type is
// resolved.
constexpr uint8_t kDeprecatedRoot = 0;

}  // namespace

uint32_t Qor_FS_FileOperation_WriteFile(uint32_t port, const char* hostPath, const char* devicePath, uint32_t timeout) {
  // Flags 0 and root 0 are passed straight to the operation layer without the checks of the
  // current functions.
  return Qor_FS_InternalCmds_File_Save(port, 0, kDeprecatedRoot, hostPath, devicePath, timeout);
}

uint32_t Qor_FS_FileOperation_ReadFile(uint32_t port, const char* devicePath, const char* hostPath, uint32_t timeout) {
  return Qor_FS_InternalCmds_File_Read(port, 0, kDeprecatedRoot, devicePath, hostPath, timeout);
}

uint32_t Qor_FS_FileOperation_DeleteFile(uint32_t port, const char* path, uint32_t timeout) {
  return Qor_FS_InternalCmds_File_Delete(port, 0, kDeprecatedRoot, path, timeout);
}

uint32_t Qor_FS_FileOperation_ExecuteFile(uint32_t port, const char* path, uint32_t timeout, uint32_t inputLength,
                                          const void* input, uint32_t* status) try {
  const Call call(kFs, port);
  // Only the file system is checked here; there are no flags to check.
  if (uint32_t code = qor::fs::checkFileSystem(call)) return code;
  if (uint32_t code = qor::fs::checkPath(call, path, "path")) return code;
  if (uint32_t code = call.checkPointer(status, "status")) return code;
  // input is checked only for a non-zero length, so a null input with length 0 is accepted and
  // becomes an empty span.
  if (inputLength != 0) {
    if (uint32_t code = call.checkPointer(input, "input")) return code;
  }
  // status receives the raw wait-status word; a non-zero value is not turned into a failure here.
  return qor::fs::runProgram(call, kDeprecatedRoot, path, timeout,
                             std::span(static_cast<const uint8_t*>(input), inputLength), status);
} catch (...) {
  return kFs.failedCall(port);
}

uint32_t Qor_FS_FileInfo_GetNumberOfFiles(uint32_t port, const char* directory, uint32_t* count) {
  return Qor_FS_InternalCmds_File_GetNumberOfFiles(port, 0, kDeprecatedRoot, directory, count);
}

uint32_t Qor_FS_FileInfo_GetFileInfoByNumber(uint32_t port, const char* directory, uint16_t index, uint32_t* attributes,
                                             uint32_t* nameSize, char* name) try {
  const Call call(kFs, port);
  if (uint32_t code = qor::fs::checkFileSystem(call)) return code;
  // Called directly rather than through the operation layer: info is null, so only the attributes
  // and the name come back, and true lets an empty directory name the root.
  return qor::fs::fileInfoByNumber(call, kDeprecatedRoot, directory, index, attributes, nameSize, name, nullptr, true);
} catch (...) {
  return kFs.failedCall(port);
}

uint32_t Qor_FS_FileInfo_GetNumberOfDirectories(uint32_t port, const char* parent, uint32_t* count) {
  // Root 0 and flags 0, as for the other deprecated listings.
  return Qor_FS_InternalCmds_Directory_GetNumberOfDirectories(port, 0, kDeprecatedRoot, parent, count);
}

uint32_t Qor_FS_FileInfo_GetDirectoryNameByNumber(uint32_t port, const char* parent, uint16_t index, uint32_t* size,
                                                  char* name) {
  return Qor_FS_InternalCmds_Directory_GetNameByNumber(port, 0, kDeprecatedRoot, parent, index, size, name);
}
