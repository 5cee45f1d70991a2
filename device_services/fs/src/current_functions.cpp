// The current file-system functions: the port, the flags (0) and the API root directory type are checked, then the
// operation layer runs in the firmware root of that type.
#include "fs_library.hpp"
#include "qor_fs_files.h"

using qor::fs::kFs;
using qor::kit::Call;

namespace {

// operation(root) in the firmware root of the API type, once the port and the flags passed.
template <class Operation>
uint32_t inRoot(uint32_t port, uint32_t flags, uint8_t rootType, Operation operation) {
  // The call is bound to the file-system library and the port; every check below returns its
  // non-zero code at once, so a later step runs only once the earlier ones passed.
  const Call call(kFs, port);
  if (uint32_t code = qor::fs::checkFileSystemAndFlags(call, flags)) return code;
  // Stays 0 unless rootOfApiType succeeds, and the operation is only reached in that case.
  uint8_t root = 0;
  // The API root type is turned into the firmware root, which is what the operation layer receives
  // instead of rootType.
  if (uint32_t code = qor::fs::rootOfApiType(call, rootType, &root)) return code;
  // The operation's code is the result unchanged.
  return operation(root);
}

}  // namespace

uint32_t Qor_FS_File_Save(uint32_t port, uint32_t flags, uint8_t rootType, const char* hostPath, const char* devicePath,
                          uint32_t timeout) {
  return inRoot(port, flags, rootType, [&](uint8_t root) {
    // Flags go on as 0 because the public flags were already checked by inRoot; the root is the
    // firmware root, not the API type.
    return Qor_FS_InternalCmds_File_Save(port, 0, root, hostPath, devicePath, timeout);
  });
}

uint32_t Qor_FS_File_Read(uint32_t port, uint32_t flags, uint8_t rootType, const char* devicePath, const char* hostPath,
                          uint32_t timeout) {
  return inRoot(port, flags, rootType, [&](uint8_t root) {
    // Same wrapping as the save: port, flags and root type checked first, then the operation layer
    // with flags 0 and the firmware root.
    return Qor_FS_InternalCmds_File_Read(port, 0, root, devicePath, hostPath, timeout);
  });
}

uint32_t Qor_FS_File_Delete(uint32_t port, uint32_t flags, uint8_t rootType, const char* path, uint32_t timeout) {
  // Delete, copy, move, rename and the directory functions below differ only in the operation
  // called; each takes the firmware root from inRoot and passes 0 as flags.
  return inRoot(port, flags, rootType,
                [&](uint8_t root) { return Qor_FS_InternalCmds_File_Delete(port, 0, root, path, timeout); });
}

uint32_t Qor_FS_File_Copy(uint32_t port, uint32_t flags, uint8_t rootType, const char* source, const char* destination,
                          uint32_t timeout) {
  return inRoot(port, flags, rootType, [&](uint8_t root) {
    return Qor_FS_InternalCmds_File_Copy(port, 0, root, source, destination, timeout);
  });
}

uint32_t Qor_FS_File_Move(uint32_t port, uint32_t flags, uint8_t rootType, const char* source, const char* destination,
                          uint32_t timeout) {
  return inRoot(port, flags, rootType, [&](uint8_t root) {
    return Qor_FS_InternalCmds_File_Move(port, 0, root, source, destination, timeout);
  });
}

uint32_t Qor_FS_Rename(uint32_t port, uint32_t flags, uint8_t rootType, const char* oldPath, const char* newPath,
                       uint32_t timeout) {
  return inRoot(port, flags, rootType,
                [&](uint8_t root) { return Qor_FS_InternalCmds_Rename(port, 0, root, oldPath, newPath, timeout); });
}

uint32_t Qor_FS_File_GetNumberOfFiles(uint32_t port, uint32_t flags, uint8_t rootType, const char* directory,
                                      uint32_t* count) {
  return inRoot(port, flags, rootType, [&](uint8_t root) {
    // count is passed through as it is; inRoot does no pointer checks.
    return Qor_FS_InternalCmds_File_GetNumberOfFiles(port, 0, root, directory, count);
  });
}

uint32_t Qor_FS_File_GetInfoByNumber(uint32_t port, uint32_t flags, uint8_t rootType, const char* directory,
                                     uint16_t index, uint32_t* attributes, uint32_t* nameSize, char* name,
                                     Qor_FS_FileInfo_t* info) {
  return inRoot(port, flags, rootType, [&](uint8_t root) {
    // The null check runs inside the lambda, so a bad port, flags or root type is reported before
    // a null info; a fresh Call produces the pointer error.
    if (info == nullptr) return Call(kFs, port).checkPointer(info, "info");
    // The layer fills a zeroed local copy and *info is written only when it returns 0, so on any
    // failure the caller's info is left as it was.
    Qor_FS_FileInfo_t filled{};
    const uint32_t code =
        Qor_FS_InternalCmds_File_GetInfoByNumber(port, 0, root, directory, index, attributes, nameSize, name, &filled);
    if (code == 0) *info = filled;
    return code;
  });
}

uint32_t Qor_FS_Directory_Create(uint32_t port, uint32_t flags, uint8_t rootType, const char* path, uint32_t timeout) {
  return inRoot(port, flags, rootType,
                [&](uint8_t root) { return Qor_FS_InternalCmds_Directory_Create(port, 0, root, path, timeout); });
}

uint32_t Qor_FS_Directory_Delete(uint32_t port, uint32_t flags, uint8_t rootType, const char* path, uint32_t timeout) {
  return inRoot(port, flags, rootType,
                [&](uint8_t root) { return Qor_FS_InternalCmds_Directory_Delete(port, 0, root, path, timeout); });
}

uint32_t Qor_FS_Directory_GetNumberOfDirectories(uint32_t port, uint32_t flags, uint8_t rootType, const char* parent,
                                                 uint32_t* count) {
  return inRoot(port, flags, rootType, [&](uint8_t root) {
    // parent and count are handed on unchecked here.
    return Qor_FS_InternalCmds_Directory_GetNumberOfDirectories(port, 0, root, parent, count);
  });
}

uint32_t Qor_FS_Directory_GetNameByNumber(uint32_t port, uint32_t flags, uint8_t rootType, const char* parent,
                                          uint16_t index, uint32_t* size, char* name) {
  return inRoot(port, flags, rootType, [&](uint8_t root) {
    // index, size and name go through unchanged.
    return Qor_FS_InternalCmds_Directory_GetNameByNumber(port, 0, root, parent, index, size, name);
  });
}
