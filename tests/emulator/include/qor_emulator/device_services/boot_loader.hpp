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
//   0x0C     {u32 5}                                     answers {u32 5, u32 serial number}
//            {u32 9, u16 id, u16 length, value}          sets a property (0: the start-firmware flag, 1 at first)
//            {u32 10, u16 id, u16 0}                     answers {u32 10, u16 id, u16 length, value}
//            {u32 15, u8 fpga, 3 x 0}                    reloads the FPGA (counted)
//            {u32 20, u32 flags, u32 size}               answers {u32 20, the image address} as staging RAM
//            {u32 21, u32 0, u32 address, u32 0}         frees it
//            {u32 22, u8 bank, 3 x 0, u32 offset, u32 RAM address, u32 length}   programs flash from RAM
// RAM is two windows of layout.windowSize bytes, one at each address. Requests outside the windows, reads and writes
// of RAM while neither the boot loader runs nor staging RAM is held, an execute without a program and unknown
// sub-functions get a negative acknowledge (kBootLoaderRefusal).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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
  // What the controllers were told through 0x0C, in order: "c<controller> flag=<value>", "c<controller> fpga=<n>",
  // "c<controller> flash bank=<b> offset=<o> length=<n>".
  std::vector<std::string> controlLog() const;

 private:
  struct Controller {
    bool bootLoader = false;
    bool stagingHeld = false;
    uint8_t startFirmwareFlag = 1;
    uint32_t firmwareStarts = 0;
    std::map<uint32_t, Bytes> windows;  // by base address
    Bytes flash;
  };

  BootLoader(const Device& device, BootLoaderLayout layout) : device_(device), layout_(layout) {}
  Reply answer(const ReceivedFrame& frame);
  Reply memory(const ReceivedFrame& frame, Controller& controller);
  Reply execute(const ReceivedFrame& frame, Controller& controller);
  Reply control(const ReceivedFrame& frame, uint8_t number, Controller& controller);
  uint8_t* at(Controller& controller, uint32_t address, uint32_t length);

  const Device& device_;
  const BootLoaderLayout layout_;
  mutable std::mutex mutex_;
  std::map<uint8_t, Controller> controllers_;
  std::vector<std::pair<uint8_t, uint8_t>> stateCommands_;
  std::vector<std::string> controlLog_;
  bool corruptReadBack_ = false;
  bool ignoreReset_ = false;
};

}  // namespace qor::emulator
