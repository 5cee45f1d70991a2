// The VORA unit's registers over an APIX link: a write is one frame; a read is a tagged request whose answer is asked
// for and then looked for among the frames the link receives, for at most 500 ms. Failures are recorded for the port.
#pragma once

#include <cstdint>

#include "vora/apix_link.hpp"

namespace qor::lvds {

class VoraRegisters {
 public:
  VoraRegisters(uint32_t port, ApixLink& link) : port_(port), link_(link) {}

  // size: 0 a byte, 1 16 bits, 2 32 bits; others 0x206000B.
  uint32_t write(uint32_t address, uint8_t size, uint32_t value) const;
  // *value is 0 unless the read succeeds.
  uint32_t read(uint32_t address, uint8_t size, uint32_t* value) const;

  uint32_t port() const { return port_; }

 private:
  uint32_t port_;
  ApixLink& link_;
};

}  // namespace qor::lvds
