// The protocol layer's exported functions: each checks the port, then works on one operation's handle.
#include <cstring>

#include "file_operation.hpp"
#include "file_transfer.hpp"
#include "fs_library.hpp"
#include "qor_fs_protocol.h"

using qor::fs::kFs;
using qor::kit::Call;

namespace {

// The name field as the caller lays it out: one path, or two back to back for the types that take two.
std::span<const char> callersNameField(uint8_t type, const char* name) {
  // The field starts with the first path and its NUL: "/a" gives length 3.
  size_t length = std::strlen(name) + 1;
  if (type == qor::fs::kRename || type == qor::fs::kCopyFile || type == qor::fs::kMoveFile) {
    // For rename, copy and move, the second path is read from just past the first NUL, so the
    // caller must lay both strings out back to back in one buffer. Example: "/a\0/b\0" gives 3 + 3
    // = 6.
    length += std::strlen(name + length) + 1;
  }
  // The span holds every NUL and nothing after the last one.
  return std::span<const char>(name, length);
}

}  // namespace

uint32_t Qor_FS_Internal_FileOperation_Start(uint32_t port, uint8_t operationType, uint8_t root, uint32_t size,
                                             const char* name, uint32_t* handle) try {
  const Call call(kFs, port);
  if (uint32_t code = qor::fs::checkFileSystem(call)) return code;
  // name is checked before the root, so a null name is reported even when the root is also out of
  // range.
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  if (uint32_t code = call.checkPointer(handle, "handle")) return code;
  uint8_t firmwareRoot = 0;
  if (uint32_t code = qor::fs::firmwareRoot(call, root, &firmwareRoot)) return code;
  // callersNameField runs only after name passed the null check, since it reads name with strlen.
  // A type it does not know gets the one-path layout, and startOperation judges the type itself.
  return qor::fs::startOperation(call, operationType, firmwareRoot, size, callersNameField(operationType, name),
                                 handle);
} catch (...) {
  return kFs.failedCall(port);
}

uint32_t Qor_FS_Internal_FileOperation_Stop(uint32_t port, uint32_t handle) try {
  const Call call(kFs, port);
  if (uint32_t code = qor::fs::checkFileSystem(call)) return code;
  // The handle is not checked here; stopOperation receives it as given.
  return qor::fs::stopOperation(call, handle);
} catch (...) {
  return kFs.failedCall(port);
}

uint32_t Qor_FS_Internal_FileOperation_Write(uint32_t port, uint32_t handle, uint32_t length, const void* data) try {
  const Call call(kFs, port);
  if (uint32_t code = qor::fs::checkFileSystem(call)) return code;
  if (length != 0) {
    // A null data pointer passes only with length 0, which gives an empty span.
    if (uint32_t code = call.checkPointer(data, "data")) return code;
  }
  return qor::fs::writeOperationData(call, handle, std::span(static_cast<const uint8_t*>(data), length));
} catch (...) {
  return kFs.failedCall(port);
}

uint32_t Qor_FS_Internal_FileOperation_WaitForOperationState(uint32_t port, uint32_t handle, uint8_t state,
                                                             uint32_t timeout, uint32_t* exitStatus) try {
  const Call call(kFs, port);
  if (uint32_t code = qor::fs::checkFileSystem(call)) return code;
  // exitStatus must be given whatever state is waited for.
  if (uint32_t code = call.checkPointer(exitStatus, "exitStatus")) return code;
  return qor::fs::waitForState(call, handle, state, timeout, exitStatus);
} catch (...) {
  return kFs.failedCall(port);
}

uint32_t Qor_FS_Internal_FileOperation_ReadData(uint32_t port, uint8_t root, const char* path, uint32_t timeout,
                                                uint32_t* size, void* buffer) try {
  const Call call(kFs, port);
  if (uint32_t code = qor::fs::checkFileSystem(call)) return code;
  if (uint32_t code = qor::fs::checkPath(call, path, "path")) return code;
  if (uint32_t code = call.checkPointer(size, "size")) return code;
  if (*size != 0) {
    // A buffer is required only when the caller gives room; with *size 0 a null buffer passes.
    if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
  }
  uint8_t firmwareRoot = 0;
  // Unlike Start, the root is checked after path, size and buffer, so those failures are reported
  // first when several apply.
  if (uint32_t code = qor::fs::firmwareRoot(call, root, &firmwareRoot)) return code;
  // No size query comes first here, unlike the operation layer's ReadData: readFile itself must
  // keep the data within *size bytes.
  return qor::fs::readFile(call, firmwareRoot, path, timeout, size, static_cast<uint8_t*>(buffer));
} catch (...) {
  return kFs.failedCall(port);
}

uint32_t Qor_FS_Internal_FileOperation_GetFileSizeFromDevice(uint32_t port, uint8_t root, uint32_t timeout,
                                                             const char* path, uint32_t* size) try {
  const Call call(kFs, port);
  if (uint32_t code = qor::fs::checkFileSystem(call)) return code;
  if (uint32_t code = qor::fs::checkPath(call, path, "path")) return code;
  if (uint32_t code = call.checkPointer(size, "size")) return code;
  uint8_t firmwareRoot = 0;
  if (uint32_t code = qor::fs::firmwareRoot(call, root, &firmwareRoot)) return code;
  return qor::fs::fileSizeOnDevice(call, firmwareRoot, path, timeout, size);
} catch (...) {
  return kFs.failedCall(port);
}

uint32_t Qor_FS_Internal_EvaluateExitCode(uint32_t port, uint32_t exitStatus) try {
  // No interface or pointer check is made, so any port value is accepted as given. failExitStatus
  // reports a failure whose text names the kind of end, a normal exit with code 1 included.
  return qor::fs::failExitStatus(Call(kFs, port), exitStatus);
} catch (...) {
  return kFs.failedCall(port);
}

uint32_t Qor_FS_Internal_Translate_RootDirectoryType2InternalRootDirectoryType(uint32_t port, uint8_t rootType,
                                                                               uint32_t* internalRoot) try {
  const Call call(kFs, port);
  // The translations check no interface, only the output pointer and the value.
  if (uint32_t code = call.checkPointer(internalRoot, "internalRoot")) return code;
  uint8_t root = 0;
  // API types 0 and 1 come out as 1 and 2; 2 and above fail as an invalid parameter.
  if (uint32_t code = qor::fs::rootOfApiType(call, rootType, &root)) return code;
  *internalRoot = root;
  return 0;
} catch (...) {
  return kFs.failedCall(port);
}

uint32_t Qor_FS_Internal_Translate_InternalRootDirectoryType_Api2Fw(uint32_t port, uint32_t internalRoot,
                                                                    uint32_t* firmwareRoot) try {
  const Call call(kFs, port);
  if (uint32_t code = call.checkPointer(firmwareRoot, "firmwareRoot")) return code;
  uint8_t root = 0;
  // An internal root of 0 to 2 passes unchanged, only narrowed to a byte; any larger value fails.
  if (uint32_t code = qor::fs::firmwareRoot(call, internalRoot, &root)) return code;
  *firmwareRoot = root;
  return 0;
} catch (...) {
  return kFs.failedCall(port);
}
