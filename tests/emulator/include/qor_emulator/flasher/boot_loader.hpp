// The boot loader of an emulated device's controllers, with the RAM and the flash that a firmware download meets.
// Each controller (the frames' TAddr) has a state of its own:
//
//   command  request                                     the controller
//   0x08     -                                           starts its boot loader: state bit 0 of the identity set
//   0x10     -                                           resets: boot loader ended, RAM cleared
//   0x03     -                                           starts its firmware (counted)
//   0xFF     {u32 0}                                     answers the device's identity with its own state bit
//   0x0A     {u32 address, u32 length, u8 width, 3 x 0, data}   writes RAM (boot loader only)
//   0x0B     {u32 address, u32 length, u8 width, 3 x 0}  answers {u32 address, u32 length, data} (boot loader only)
//   0x09     {u32 address, 4 flag bytes, u32 argument}   at the loader address, with a program there: the flasher
//                                                        program runs and programs the image block {u32 n,
//                                                        u32 address, n bytes} at the image address into flash
// RAM is two windows of layout.windowSize bytes, one at each address. Requests outside the windows, RAM access while
// the firmware runs and an execute without a program get a negative acknowledge (kBootLoaderRefusal).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

inline constexpr uint32_t kBootLoaderRefusal = 0x00080001;

struct BootLoaderLayout {
  uint32_t loaderAddress;
  uint32_t imageAddress;
  uint32_t windowSize;
};

class BootLoader {
 public:
  // Answers the commands above on the device from now on.
  static std::shared_ptr<BootLoader> attachTo(Device& device, BootLoaderLayout layout);

  // ---- faults ----
  // Every read answer comes back with its last byte changed.
  void corruptReadBack(bool on);
  // A reset leaves the boot loader running.
  void ignoreReset(bool on);

  // ---- what happened ----
  Bytes flash(uint8_t controller) const;
  bool bootLoaderRunning(uint8_t controller) const;
  uint32_t firmwareStarts(uint8_t controller) const;
  // The state commands (0x08, 0x10, 0x03) and executes (0x09), as {controller, command}, in order.
  std::vector<std::pair<uint8_t, uint8_t>> stateCommands() const;

 private:
  struct Controller {
    bool bootLoader = false;
    uint32_t firmwareStarts = 0;
    std::map<uint32_t, Bytes> windows;  // by base address
    Bytes flash;
  };

  BootLoader(const Device& device, BootLoaderLayout layout) : device_(device), layout_(layout) {}
  Reply answer(const ReceivedFrame& frame);
  Reply memory(const ReceivedFrame& frame, Controller& controller);
  Reply execute(const ReceivedFrame& frame, Controller& controller);
  uint8_t* at(Controller& controller, uint32_t address, uint32_t length);

  const Device& device_;
  const BootLoaderLayout layout_;
  mutable std::mutex mutex_;
  std::map<uint8_t, Controller> controllers_;
  std::vector<std::pair<uint8_t, uint8_t>> stateCommands_;
  bool corruptReadBack_ = false;
  bool ignoreReset_ = false;
};

}  // namespace qor::emulator
