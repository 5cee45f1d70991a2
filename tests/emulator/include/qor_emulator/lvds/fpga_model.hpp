// The host-side FPGA of a model without firmware, as the core's FPGA functions reach it (daemon message 0x40): 32-bit
// registers by number, a FIFO of blocks and the reload of its design from a file the host names. Each operation
// gives 0 or the code the daemon would give the library.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace qor::emulator {

class FpgaModel {
 public:
  virtual ~FpgaModel() = default;
  virtual uint32_t readRegister(uint8_t number, uint32_t* value) = 0;
  virtual uint32_t writeRegister(uint8_t number, uint32_t value) = 0;
  // The next block the FIFO gives, whole (the reader refuses one longer than its room).
  virtual uint32_t readFifo(std::vector<uint8_t>& block) = 0;
  virtual uint32_t writeFifo(std::span<const uint8_t> block) = 0;
  virtual uint32_t reconfigure(const std::string& path) = 0;
};

// A design file an FPGA reloads from: one that cannot be read, or is empty, is refused.
inline bool designFileLoadable(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return file && file.peek() != std::ifstream::traits_type::eof();
}

}  // namespace qor::emulator
