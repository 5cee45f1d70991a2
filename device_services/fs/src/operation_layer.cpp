// The operation layer's exported functions: the port, the flags (0), the firmware root and the paths are checked
// first, then one whole operation runs and is stopped again.
#include "device_operations.hpp"
#include "file_listing.hpp"
#include "file_operation.hpp"
#include "file_transfer.hpp"
#include "fs_library.hpp"
#include "host_files.hpp"
#include "qor_fs_protocol.h"

using qor::fs::kFs;
using qor::kit::Call;

namespace {

// work(call, firmware root) once the checks that every function of the layer makes passed; no exception leaves.
template <class Work>
uint32_t checked(uint32_t port, uint32_t flags, uint8_t root, std::initializer_list<const char*> paths, Work work) try {
  const Call call(kFs, port);
  // The checks run in a fixed order: interface and flags, then root, then each path. The first one
  // to fail returns its code, and work never runs, so nothing is sent to the device.
  if (uint32_t code = qor::fs::checkFileSystemAndFlags(call, flags)) return code;
  uint8_t firmwareRoot = 0;
  // Roots above 2 fail as an invalid parameter; a root that passes goes on unchanged as the
  // firmware's root.
  if (uint32_t code = qor::fs::firmwareRoot(call, root, &firmwareRoot)) return code;
  // An empty list, as the listing functions pass, checks no path; their directory goes on to the
  // work unchecked by this layer.
  for (const char* path : paths) {
    if (uint32_t code = qor::fs::checkPath(call, path, "path")) return code;
  }
  // The work's code is returned as it is: 0, or the failure it reported.
  return work(call, firmwareRoot);
} catch (...) {
  // Any exception, from an allocation or from below, becomes what kFs.failedCall gives for the
  // port, so none crosses the exported C interface.
  return kFs.failedCall(port);
}

uint32_t runOnDevice(uint32_t port, uint32_t flags, uint8_t root, uint8_t type, const char* path, uint32_t timeout) {
  return checked(port, flags, root, {path}, [&](const Call& call, uint8_t firmwareRoot) {
    // Single-path operations: the name field is built from this one path.
    return qor::fs::runOnDevice(call, type, firmwareRoot, qor::fs::nameField(path), timeout);
  });
}

// The operations that name two paths.
uint32_t runOnDevice(uint32_t port, uint32_t flags, uint8_t root, uint8_t type, const char* path,
                     const char* secondPath, uint32_t timeout) {
  return checked(port, flags, root, {path, secondPath}, [&](const Call& call, uint8_t firmwareRoot) {
    // Both paths have passed the null check before nameField combines them.
    return qor::fs::runOnDevice(call, type, firmwareRoot, qor::fs::nameField(path, secondPath), timeout);
  });
}

// Data the caller gives by length: a pointer is needed for any byte.
uint32_t checkData(const Call& call, const void* data, uint32_t length, const char* name) {
  // A zero length needs no pointer, so a null pointer with length 0 passes and the span built from
  // it is empty.
  return length != 0 ? call.checkPointer(data, name) : 0;
}

}  // namespace

uint32_t Qor_FS_InternalCmds_WriteData(uint32_t port, uint32_t flags, uint8_t root, const char* path, uint32_t timeout,
                                       uint32_t length, const void* data) {
  return checked(port, flags, root, {path}, [&](const Call& call, uint8_t firmwareRoot) {
    // The data check runs after the common checks, so a bad port or root is reported before a
    // missing data pointer.
    if (uint32_t code = checkData(call, data, length, "data")) return code;
    return qor::fs::writeFile(call, firmwareRoot, path, timeout, std::span(static_cast<const uint8_t*>(data), length));
  });
}

uint32_t Qor_FS_InternalCmds_File_ReadData(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                           uint32_t* size, void* buffer, uint32_t timeout) {
  return checked(port, flags, root, {path}, [&](const Call& call, uint8_t firmwareRoot) {
    // size is read below as the buffer's room, so it must be given before the buffer is judged
    // against it.
    if (uint32_t code = call.checkPointer(size, "size")) return code;
    if (uint32_t code = checkData(call, buffer, *size, "buffer")) return code;
    uint32_t fileSize = 0;
    // The size is asked first, so a file that cannot fit is refused before any data moves.
    // Example: a 100-byte file with *size 99 fails below with kResponseBufferTooSmall, naming both
    // numbers, and no read request is made.
    if (uint32_t code = qor::fs::fileSizeOnDevice(call, firmwareRoot, path, timeout, &fileSize)) return code;
    if (fileSize > *size) {
      return call.fail(kFs.code(qor::fs::kResponseBufferTooSmall), "file data (%u bytes) > buffer size (%u bytes)",
                       fileSize, *size);
    }
    // readFile gets *size as the room again and leaves the file's size in it.
    return qor::fs::readFile(call, firmwareRoot, path, timeout, size, static_cast<uint8_t*>(buffer));
  });
}

uint32_t Qor_FS_InternalCmds_File_Save(uint32_t port, uint32_t flags, uint8_t root, const char* hostPath,
                                       const char* devicePath, uint32_t timeout) {
  return checked(port, flags, root, {hostPath, devicePath}, [&](const Call& call, uint8_t firmwareRoot) {
    // Both paths were null-checked in checked; opening the host path is left to saveHostFile.
    return qor::fs::saveHostFile(call, firmwareRoot, hostPath, devicePath, timeout);
  });
}

uint32_t Qor_FS_InternalCmds_File_Read(uint32_t port, uint32_t flags, uint8_t root, const char* devicePath,
                                       const char* hostPath, uint32_t timeout) {
  return checked(port, flags, root, {devicePath, hostPath}, [&](const Call& call, uint8_t firmwareRoot) {
    // The host file is written only after the device's data is all in; readIntoHostFile decides
    // when.
    return qor::fs::readIntoHostFile(call, firmwareRoot, devicePath, hostPath, timeout);
  });
}

uint32_t Qor_FS_InternalCmds_File_Delete(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                         uint32_t timeout) {
  // Delete file, create directory and delete directory run whole on the device, each with its
  // operation type and one path.
  return runOnDevice(port, flags, root, qor::fs::kDeleteFile, path, timeout);
}

uint32_t Qor_FS_InternalCmds_File_Execute(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                          uint32_t timeout, uint32_t inputLength, const void* input,
                                          uint32_t* exitCode) {
  return checked(port, flags, root, {path}, [&](const Call& call, uint8_t firmwareRoot) {
    // exitCode is checked before input; input may be null when inputLength is 0.
    if (uint32_t code = call.checkPointer(exitCode, "exitCode")) return code;
    if (uint32_t code = checkData(call, input, inputLength, "input")) return code;
    uint32_t status = 0;
    const uint32_t code = qor::fs::runProgram(call, firmwareRoot, path, timeout,
                                              std::span(static_cast<const uint8_t*>(input), inputLength), &status);
    *exitCode = status;
    if (code != 0) return code;
    // A program that a signal ended or stopped has no exit code: that is its failure, not a code of 0.
    if ((status & 0x7Fu) != 0) return qor::fs::failExitStatus(call, status);
    *exitCode = (status >> 8) & 0xFFu;
    return 0u;
  });
}

uint32_t Qor_FS_InternalCmds_Directory_Create(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                              uint32_t timeout) {
  return runOnDevice(port, flags, root, qor::fs::kCreateDirectory, path, timeout);
}

uint32_t Qor_FS_InternalCmds_Directory_Delete(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                              uint32_t timeout) {
  return runOnDevice(port, flags, root, qor::fs::kDeleteDirectory, path, timeout);
}

uint32_t Qor_FS_InternalCmds_Rename(uint32_t port, uint32_t flags, uint8_t root, const char* oldPath,
                                    const char* newPath, uint32_t timeout) {
  // oldPath is the first path of the name field and newPath the second.
  return runOnDevice(port, flags, root, qor::fs::kRename, oldPath, newPath, timeout);
}

uint32_t Qor_FS_InternalCmds_File_Copy(uint32_t port, uint32_t flags, uint8_t root, const char* source,
                                       const char* destination, uint32_t timeout) {
  // source is the first path and destination the second, as for move below.
  return runOnDevice(port, flags, root, qor::fs::kCopyFile, source, destination, timeout);
}

uint32_t Qor_FS_InternalCmds_File_Move(uint32_t port, uint32_t flags, uint8_t root, const char* source,
                                       const char* destination, uint32_t timeout) {
  return runOnDevice(port, flags, root, qor::fs::kMoveFile, source, destination, timeout);
}

uint32_t Qor_FS_InternalCmds_File_GetNumberOfFiles(uint32_t port, uint32_t flags, uint8_t root, const char* directory,
                                                   uint32_t* count) {
  return checked(port, flags, root, {}, [&](const Call& call, uint8_t firmwareRoot) {
    // directory and count go to numberOfFiles unchecked by this layer.
    return qor::fs::numberOfFiles(call, firmwareRoot, directory, count);
  });
}

uint32_t Qor_FS_InternalCmds_File_GetInfoByNumber(uint32_t port, uint32_t flags, uint8_t root, const char* directory,
                                                  uint16_t index, uint32_t* attributes, uint32_t* nameSize, char* name,
                                                  Qor_FS_FileInfo_t* info) {
  return checked(port, flags, root, {}, [&](const Call& call, uint8_t firmwareRoot) {
    // Only info is checked here; attributes, nameSize and name go on to fileInfoByNumber as given.
    if (uint32_t code = call.checkPointer(info, "info")) return code;
    return qor::fs::fileInfoByNumber(call, firmwareRoot, directory, index, attributes, nameSize, name, info, false);
  });
}

uint32_t Qor_FS_InternalCmds_Directory_GetNumberOfDirectories(uint32_t port, uint32_t flags, uint8_t root,
                                                              const char* parent, uint32_t* count) {
  return checked(port, flags, root, {}, [&](const Call& call, uint8_t firmwareRoot) {
    // parent and count go to numberOfDirectories unchecked by this layer.
    return qor::fs::numberOfDirectories(call, firmwareRoot, parent, count);
  });
}

uint32_t Qor_FS_InternalCmds_Directory_GetNameByNumber(uint32_t port, uint32_t flags, uint8_t root, const char* parent,
                                                       uint16_t index, uint32_t* size, char* name) {
  return checked(port, flags, root, {}, [&](const Call& call, uint8_t firmwareRoot) {
    // size carries the name buffer's room; directoryNameByNumber judges it and the buffer.
    return qor::fs::directoryNameByNumber(call, firmwareRoot, parent, index, size, name);
  });
}
