/*
 * Turns Intel HEX text into a padded memory image with an optional length-and-address header, and
 * writes such an image to a controller, then reads it back to compare. The image is sized by
 * GetDataBufferSize and filled with 0xFF. ReadHexBuffer then reads into it, and it must return
 * exactly the sized length. The block keeps its address and access width for the memory calls.
 */
#include "hex_download.hpp"

#include <cstring>
#include <new>

#include "IntelHex.h"
#include "flasher_library.hpp"
#include "qor_common_memory.h"

namespace qor::flasher {
namespace {

constexpr uint8_t kErased = 0xFF;
constexpr uint32_t kHeaderSize = 8;

// The unit an image is padded to for an access width; 0 for a width the download does not use.
uint32_t paddingUnit(uint8_t width) {
  switch (width) {
    case 8:
      return 2;
    case 32:
      return 4;
    case 64:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

uint32_t buildHexBlock(const std::string& text, const char* path, uint32_t address, uint8_t width, bool withHeader,
                       MemoryBlock& block) {
  const uint32_t unit = paddingUnit(width);
  if (unit == 0) return fail(kFlasherError, "invalid access width");
  const auto textLength = static_cast<uint32_t>(text.size());
  // Texts longer than 32 bits can describe are refused as if they held no data, since the reader
  // takes a 32-bit length.
  const uint32_t imageLength = text.size() > UINT32_MAX ? 0 : GetDataBufferSize(text.data(), textLength);
  if (imageLength == 0) return fail(kFileError, "invalid flash file - '%s'", path);
  // The reader's images are far below 4 GiB, so the padding and the header cannot wrap.
  const uint32_t padded = (imageLength + unit - 1) / unit * unit;
  const uint32_t headerSize = withHeader ? kHeaderSize : 0;
  try {
    // Prefilled with kErased, so the padding stays 0xFF.
    block.bytes.assign(size_t{headerSize} + padded, kErased);
  } catch (const std::bad_alloc&) {
    return fail(kNotEnoughMemory, "could not allocate data buffer memory");
  }
  if (ReadHexBuffer(text.data(), textLength, block.bytes.data() + headerSize, padded) != imageLength) {
    return fail(kFileError, "invalid flash file - '%s'", path);
  }
  if (withHeader) {
    // The header holds the padded length and the address just past the header: at address 0x1000
    // with 16 padded bytes it is {16, 0x1008}, copied in host byte order.
    const uint32_t header[2] = {padded, address + kHeaderSize};
    std::memcpy(block.bytes.data(), header, sizeof header);
  }
  block.address = address;
  block.width = width;
  return 0;
}

uint32_t writeAndVerify(uint32_t port, const MemoryBlock& block) {
  const auto length = static_cast<uint32_t>(block.bytes.size());
  if (uint32_t code = Qor_Common_Memory_Write(port, block.address, block.width, length, block.bytes.data())) {
    return code;
  }
  // Reads back the full length, header and padding included, and compares every byte.
  std::vector<uint8_t> readBack(block.bytes.size());
  if (uint32_t code = Qor_Common_Memory_Read(port, block.address, block.width, length, readBack.data())) return code;
  if (readBack != block.bytes) return fail(kFlasherError, "could not read back data");
  return 0;
}

}  // namespace qor::flasher
