// The host-side FPGA of a model without firmware, as the core's FPGA functions reach it (daemon message 0x40): 32-bit
// registers by number and a FIFO of blocks. Each operation gives 0 or the code the daemon would give the library.
#pragma once

#include <cstdint>
#include <span>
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
};

}  // namespace qor::emulator
