// Program files: the device's file-system controller is opened for the length of one call, the current file-system
// functions run on it in root type 0, and it is closed again on every way out.
#include <algorithm>
#include <string>

#include "qor_api.h"
#include "qor_common_controller.h"
#include "qor_fs_files.h"
#include "qor_kit/open_port.hpp"
#include "qor_user_code.h"
#include "user_code_library.hpp"

using qor::kit::Call;
using qor::user_code::kUserCode;

namespace {

// Passed as the open flags of the temporary file-system port that onFileSystem opens for one call.
constexpr uint32_t kSecondPortFlags = 7;
// The root type handed to every Qor_FS_* call below; with it the tests reach device paths such as
// /progs/run.
constexpr uint8_t kRootType = 0;
// Time-out in milliseconds for saves, reads and deletes; the listing calls take none.
constexpr uint32_t kTimeoutMs = 30000;

// fileSystem(fsPort) on the device's first file-system controller; on success the close's code is the result.
template <class FileSystem>
uint32_t onFileSystem(uint32_t port, FileSystem fileSystem) {
  // Every failure in this helper is reported through this Call on the caller's user-code port.
  const Call call(kUserCode, port);
  // A port that is not a user-code port stops here, before the device is asked about its
  // controllers.
  if (uint32_t code = qor::user_code::checkUserCode(call)) return code;
  Qor_Common_ControllerInfo_t info{};
  if (uint32_t code = Qor_Common_GetControllerInfo(port, &info)) return code;
  const auto* first = info.interfaces;
  // The count is capped at the array's size, so an interfaceCount above QOR_COMMON_MAX_INTERFACES
  // never lets the search run past interfaces.
  const auto* last = first + std::min(info.interfaceCount, QOR_COMMON_MAX_INTERFACES);
  // The first entry of file-system type is used; any later ones are ignored.
  const auto* entry = std::find_if(first, last, [](const Qor_Common_InterfaceEntry_t& candidate) {
    return candidate.interfaceType == QOR_INTERFACE_FILE_SYSTEM;
  });
  // Without such an entry the caller gets the configuration-error code, 0x20E0004 in the tests,
  // with the missing type printed in the text.
  if (entry == last) {
    return call.fail(kUserCode.code(qor::user_code::kConfigurationError), "interface type '0x%02x' is not present",
                     QOR_INTERFACE_FILE_SYSTEM);
  }
  Qor_InterfaceInfo_t descriptor{};
  // The user-code port's own descriptor is fetched and only its interface number is replaced, so
  // every other field of the new port's descriptor is the user-code port's.
  if (uint32_t code = Qor_GetInterfaceInfo(port, &descriptor)) return code;
  descriptor.interfaceNumber = entry->interfaceNumber;
  qor::kit::OpenPort fileSystemPort;
  if (uint32_t code = fileSystemPort.open(kSecondPortFlags, descriptor)) return code;
  // A failing file-system function's code is returned as it came, so device codes such as
  // file-not-found reach the caller unchanged.
  if (uint32_t code = fileSystem(fileSystemPort.get())) return code;
  // Only on success does the close's code become the result, so a failed close turns a finished
  // operation into a failure.
  return fileSystemPort.close();
}

// The file system's paths of the listings begin at its root.
std::string fromRoot(const char* directory) {
  // A null directory counts as empty, which then becomes the root: null and "" both give "/",
  // "progs" gives "/progs", and "/progs" is kept as it is.
  const std::string path = directory != nullptr ? directory : "";
  return path.starts_with('/') ? path : "/" + path;
}

}  // namespace

// Any exception from the helper or the lambda is caught and turned into kUserCode.failedCall's
// code for the port, so none leaves the function.
uint32_t Qor_UserCode_File_Save(uint32_t port, const char* hostPath, const char* devicePath) try {
  return onFileSystem(
      port, [&](uint32_t fs) { return Qor_FS_File_Save(fs, 0, kRootType, hostPath, devicePath, kTimeoutMs); });
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_File_Read(uint32_t port, const char* devicePath, const char* hostPath) try {
  // Same path as Save with the device path first; 0 and kRootType are passed exactly as Save
  // passes them.
  return onFileSystem(
      port, [&](uint32_t fs) { return Qor_FS_File_Read(fs, 0, kRootType, devicePath, hostPath, kTimeoutMs); });
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_File_Delete(uint32_t port, const char* devicePath) try {
  return onFileSystem(port, [&](uint32_t fs) { return Qor_FS_File_Delete(fs, 0, kRootType, devicePath, kTimeoutMs); });
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_File_GetNumberOfFiles(uint32_t port, const char* directory, uint32_t* count) try {
  // The rooted path lives in this local string, so its c_str() stays valid until the lambda has
  // run inside onFileSystem.
  const std::string path = fromRoot(directory);
  return onFileSystem(port,
                      [&](uint32_t fs) { return Qor_FS_File_GetNumberOfFiles(fs, 0, kRootType, path.c_str(), count); });
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_File_GetFileInfoByNumber(uint32_t port, const char* directory, uint16_t index,
                                               uint32_t* attributes, uint32_t* nameSize, char* name,
                                               Qor_FS_FileInfo_t* info) try {
  const std::string path = fromRoot(directory);
  // The caller's attributes, nameSize, name and info pointers are handed on untouched; index
  // counts entries within the rooted path.
  return onFileSystem(port, [&](uint32_t fs) {
    return Qor_FS_File_GetInfoByNumber(fs, 0, kRootType, path.c_str(), index, attributes, nameSize, name, info);
  });
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_File_GetNumberOfDirectories(uint32_t port, const char* directory, uint32_t* count) try {
  const std::string path = fromRoot(directory);
  // Directory counts use the file-system library's directory functions, on the same rooted path as
  // the file listings.
  return onFileSystem(port, [&](uint32_t fs) {
    return Qor_FS_Directory_GetNumberOfDirectories(fs, 0, kRootType, path.c_str(), count);
  });
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_File_GetDirectoryNameByNumber(uint32_t port, const char* directory, uint16_t index,
                                                    uint32_t* size, char* name) try {
  const std::string path = fromRoot(directory);
  return onFileSystem(port, [&](uint32_t fs) {
    return Qor_FS_Directory_GetNameByNumber(fs, 0, kRootType, path.c_str(), index, size, name);
  });
} catch (...) {
  return kUserCode.failedCall(port);
}
