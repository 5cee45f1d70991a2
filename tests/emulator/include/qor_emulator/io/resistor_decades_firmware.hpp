// The resistor decades of an emulated device that sets them in firmware, with the values a test reads.
//
// Command 0x27 {u32 sub-function, u16 n, u16 0, entries}:
//   1 reset  n x u16 index                                   -> the head; the decades read 0
//   3 set    n x {u16 index, u8 0, u8 0, u32 value, u32 0}   -> the head
//   4 get    n x u16 index                                   -> the head, n x {u32 value, u32 0}
// An index beyond the decades, a record shorter than its count or an unknown sub-function gets a negative
// acknowledge with kResistorsFirmwareRefusal and changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

inline constexpr uint32_t kResistorsFirmwareRefusal = 0x00270001;

class ResistorDecadesFirmware {
 public:
  // Answers command 0x27 of the device from now on.
  static std::shared_ptr<ResistorDecadesFirmware> attachTo(Device& device, uint16_t decades);

  uint32_t value(uint16_t decade) const;
  // How many get answers carry fewer values than asked for, from now on (fault injection): 0 none.
  void shortenGetAnswersBy(uint16_t values);

 private:
  explicit ResistorDecadesFirmware(uint16_t decades) : values_(decades, 0) {}
  Reply answer(const ReceivedFrame& frame);

  mutable std::mutex mutex_;
  std::vector<uint32_t> values_;
  uint16_t shortenBy_ = 0;
};

}  // namespace qor::emulator
