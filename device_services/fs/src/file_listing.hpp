// Directory listings through firmware command 0x21 (one control byte; the request {u8 sub-function, u8 root, u16 0,
// ...}): 1 a file's attribute word and description, 2 the number of files, 3 the n-th file's name, 4 the number of
// subdirectories, 5 the n-th subdirectory's name. Names, counts and lengths from the device are bounded by what
// arrived. The caller has checked the port, the flags and the root.
#pragma once

#include <cstdint>

#include "qor_fs_protocol.h"
#include "qor_kit/call.hpp"

namespace qor::fs {

uint32_t numberOfFiles(const kit::Call& call, uint8_t root, const char* directory, uint32_t* count);
uint32_t numberOfDirectories(const kit::Call& call, uint8_t root, const char* parent, uint32_t* count);
uint32_t directoryNameByNumber(const kit::Call& call, uint8_t root, const char* parent, uint16_t index, uint32_t* size,
                               char* name);
// info may be null (the deprecated listing returns none). An empty directory names the root where allowed.
uint32_t fileInfoByNumber(const kit::Call& call, uint8_t root, const char* directory, uint16_t index,
                          uint32_t* attributes, uint32_t* nameSize, char* name, Qor_FS_FileInfo_t* info,
                          bool emptyDirectoryAllowed);

}  // namespace qor::fs
