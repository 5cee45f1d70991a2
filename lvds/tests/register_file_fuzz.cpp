// I2C register files of any bytes: the reader takes every line, whatever its length or content, and what it makes a
// write is a write the file says, whole: a device, a register and a value of the width its digits give, the flags
// from the line, line numbers in order.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "serdes/register_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor::lvds;
  uint32_t previous = 0;
  for (const RegisterLine& line : readRegisterFile(std::string_view(reinterpret_cast<const char*>(data), size))) {
    if (line.number <= previous || line.kind == RegisterLine::Kind::Blank) std::abort();
    previous = line.number;
    if (line.kind == RegisterLine::Kind::FieldCount && line.fields >= 7) std::abort();
    if (line.kind != RegisterLine::Kind::Write) continue;
    const RegisterWrite& write = line.write;
    if (line.fields < 7 || write.width < 1 || write.width > 4) std::abort();
    if (write.width < 4 && write.value >> (8 * write.width) != 0) std::abort();
    if ((write.flags & ~7u) != 0 || (write.flags & 4u) == 0) std::abort();
  }
  return 0;
}
