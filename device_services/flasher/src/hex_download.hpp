// Intel HEX images for a controller's memory: built from the text once, before any controller is touched, then
// written to each controller and read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor::flasher {

// What goes to the controller at one address.
struct MemoryBlock {
  uint32_t address = 0;
  uint8_t width = 32;  // access width in bits
  std::vector<uint8_t> bytes;
};

// The text's image, 0xFF where the text gives no byte, padded with 0xFF to the access width's unit (4 bytes for 32
// bits, 8 for 64, 2 for 8); with a header, {u32 padded length, u32 address + 8} goes before it. 0 or the failure
// (recorded, path naming the file): a text that is no valid Intel HEX or holds no data is 0x2110004, another width
// 0x2110006.
uint32_t buildHexBlock(const std::string& text, const char* path, uint32_t address, uint8_t width, bool withHeader,
                       MemoryBlock& block);

// Writes the block to the port's controller and reads it back: 0, the memory functions' code, or 0x2110006 "could
// not read back data" when what comes back differs.
uint32_t writeAndVerify(uint32_t port, const MemoryBlock& block);

}  // namespace qor::flasher
