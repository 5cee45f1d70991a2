// The files an update is made from, read whole before any controller is touched.
#pragma once

#include <cstdint>
#include <string>

namespace qor::flasher {

// The largest file that is read: an Intel HEX text of the largest image the reader takes, with room to spare.
inline constexpr size_t kMaxFlashFileSize = size_t{1} << 30;

// Reads the regular file whole into text; 0, 0x2000108 when it cannot be opened, else 0x2110004 (recorded).
uint32_t readFlashFile(const char* path, std::string& text);

}  // namespace qor::flasher
