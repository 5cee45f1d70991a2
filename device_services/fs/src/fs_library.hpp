// libqor_api_fs's frame: its codes (module 0x0C, numbered apart from the general numbering) and the checks that the
// functions make first.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"

namespace qor::fs {

enum FsError : uint16_t {
  kUnknownFlag = 0x01,
  kInvalidParameter = 0x02,
  kInvalidResponseParameter = 0x03,
  kFileOperationError = 0x04,
  kWrongInterfaceType = 0x05,
  kResponseBufferTooSmall = 0x06,
  kInternalError = 0x07,
  kNotEnoughMemory = 0x08,
  kFileNotFound = 0x09,
  kErrorWritingFile = 0x0A,
};

// The general errors in the library's numbering; where it has no code of an error's own, the nearest one.
inline constexpr kit::GeneralNumbers kFsNumbers{
    .wrongInterfaceType = kWrongInterfaceType,
    .invalidDataLength = kInvalidParameter,
    .invalidResponseLength = kInvalidResponseParameter,
    .unknownFlag = kUnknownFlag,
    .unknownMode = kInvalidParameter,
    .responseBufferUndersized = kResponseBufferTooSmall,
    .invalidParameter = kInvalidParameter,
    .userTimeout = kFileOperationError,
    .invalidResponseParameter = kInvalidResponseParameter,
    .noLock = kInvalidParameter,
};

inline constexpr kit::Library kFs{0x0C, kNotEnoughMemory, kFsNumbers};

// The port's interface type: the handle's code for a bad handle, else "wrong interface type".
uint32_t checkFileSystem(const kit::Call& call);
// Flags of the functions that take them must be 0.
uint32_t checkNoFlags(const kit::Call& call, uint32_t flags);
// The interface check, then the flags.
uint32_t checkFileSystemAndFlags(const kit::Call& call, uint32_t flags);
// Firmware roots 0 to 2 pass, any other value is refused.
uint32_t firmwareRoot(const kit::Call& call, uint32_t root, uint8_t* firmware);
// API root directory types 0 and 1 are the firmware's roots 1 and 2.
uint32_t rootOfApiType(const kit::Call& call, uint8_t rootType, uint8_t* firmware);
// A path the caller must give.
uint32_t checkPath(const kit::Call& call, const char* path, const char* name);

}  // namespace qor::fs
