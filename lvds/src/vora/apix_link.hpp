// The APIX link of a port as the VORA unit's register access uses it: a command with data, and a read of the next
// frame the link received. The port's link is the core's APIX access; tests put an emulated unit behind the same
// two calls.
#pragma once

#include <cstdint>
#include <span>

namespace qor::lvds {

class ApixLink {
 public:
  virtual ~ApixLink() = default;
  // 0 or the code of the failure, recorded for the port.
  virtual uint32_t command(uint8_t command, std::span<const uint8_t> data) = 0;
  // Fills buffer with the next received frame and sets *size to its length (0: none); 0 or the code of the failure.
  virtual uint32_t read(std::span<uint8_t> buffer, uint32_t* size) = 0;
};

// The core's APIX access of a port.
class CoreApixLink final : public ApixLink {
 public:
  explicit CoreApixLink(uint32_t port) : port_(port) {}
  uint32_t command(uint8_t command, std::span<const uint8_t> data) override;
  uint32_t read(std::span<uint8_t> buffer, uint32_t* size) override;

 private:
  uint32_t port_;
};

}  // namespace qor::lvds
