// Any text: both calls agree on the image length, and the image never leaves the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "IntelHex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const auto length = static_cast<uint32_t>(size);
  const uint32_t needed = GetDataBufferSize(text, length);
  if (needed > (1u << 24)) return 0;  // valid but spread wide: the reader's arithmetic is done, no need to fill it
  std::vector<uint8_t> buffer(needed);
  if (ReadHexBuffer(text, length, buffer.data(), needed) != needed) std::abort();
  if (needed > 0 && ReadHexBuffer(text, length, buffer.data(), needed - 1) != 0) std::abort();
  return 0;
}
