/*
 * Emulates a controller boot loader on top of a Device. attachTo routes eight commands to one
 * shared loader, and state is kept per controller, keyed by the frame's TAddr. Memory writes and
 * reads reach two RAM windows, at the loader and image addresses, only while the boot loader runs
 * or staging is held. Execute copies the image staged in the image window into flash, and control
 * sub 22 copies any window range into flash at an offset. Tests can corrupt read-back or ignore
 * resets, and they read flash, states and logs as copies taken under the lock.
 */
#include "qor_emulator/device_services/boot_loader.hpp"

#include <algorithm>
#include <cstring>

#include "qor_shared/firmware_records.hpp"

namespace qor::emulator {
namespace {

// Command codes handled in addition to the device's control and identity commands.
constexpr uint8_t kStartBootLoader = 0x08;
constexpr uint8_t kReset = 0x10;
constexpr uint8_t kStartFirmware = 0x03;
constexpr uint8_t kExecute = 0x09;
constexpr uint8_t kWrite = 0x0A;
constexpr uint8_t kRead = 0x0B;
constexpr uint8_t kControl = firmware::kControllerControlCommand;
constexpr size_t kMemoryHead = 12;  // {u32 address, u32 length, u8 width, 3 x 0}
constexpr size_t kImageHead = 8;    // {u32 n, u32 address}

}  // namespace

// Each lambda holds the shared pointer, so the loader lives as long as the device keeps these
// handlers. Replacing the control and identity handlers moves serial number and identity answers
// into answer().
std::shared_ptr<BootLoader> BootLoader::attachTo(Device& device, BootLoaderLayout layout) {
  std::shared_ptr<BootLoader> loader(new BootLoader(device, layout));
  for (uint8_t command :
       {kStartBootLoader, kReset, kStartFirmware, kExecute, kWrite, kRead, kControl, firmware::kIdentityCommand}) {
    device.onCommand(command, [loader](const ReceivedFrame& frame) { return loader->answer(frame); });
  }
  return loader;
}

void BootLoader::corruptReadBack(bool on) {
  std::lock_guard lock(mutex_);
  corruptReadBack_ = on;
}

void BootLoader::ignoreReset(bool on) {
  std::lock_guard lock(mutex_);
  ignoreReset_ = on;
}

Bytes BootLoader::flash(uint8_t controller) const {
  std::lock_guard lock(mutex_);
  const auto found = controllers_.find(controller);
  return found == controllers_.end() ? Bytes() : found->second.flash;
}

bool BootLoader::bootLoaderRunning(uint8_t controller) const {
  std::lock_guard lock(mutex_);
  const auto found = controllers_.find(controller);
  return found != controllers_.end() && found->second.bootLoader;
}

uint32_t BootLoader::firmwareStarts(uint8_t controller) const {
  std::lock_guard lock(mutex_);
  const auto found = controllers_.find(controller);
  return found == controllers_.end() ? 0 : found->second.firmwareStarts;
}

std::vector<std::pair<uint8_t, uint8_t>> BootLoader::stateCommands() const {
  std::lock_guard lock(mutex_);
  return stateCommands_;
}

std::vector<std::string> BootLoader::controlLog() const {
  std::lock_guard lock(mutex_);
  return controlLog_;
}

// The first frame for any TAddr creates its controller entry. Write, read, control and identity
// frames are not logged in stateCommands_; the other registered commands are.
Reply BootLoader::answer(const ReceivedFrame& frame) {
  std::lock_guard lock(mutex_);
  const uint8_t number = frame.header().TAddr;
  Controller& controller = controllers_[number];
  const uint8_t command = frame.command();
  if (command == firmware::kIdentityCommand) {
    // A nonzero selector is only acknowledged. A zero selector answers the device identity with
    // this controller's boot loader flag.
    if (frame.parameterWord(0) != 0) return Reply(frame.acknowledge());
    Identity identity = device_.identity();
    identity.bootLoaderRunning = controller.bootLoader;
    return Reply(frame.response(identityAnswer(identity)));
  }
  if (command == kWrite || command == kRead) return memory(frame, controller);
  if (command == kControl) return control(frame, number, controller);
  stateCommands_.emplace_back(number, command);
  switch (command) {
    case kStartBootLoader:
      controller.bootLoader = true;
      break;
    case kReset:
      // With ignoreReset on, the reset is still logged but the controller's state is left
      // unchanged.
      if (ignoreReset_) break;
      controller.bootLoader = false;
      // A reset drops the RAM windows but keeps flash, the staging flag and the start-firmware
      // flag.
      controller.windows.clear();
      break;
    case kStartFirmware:
      ++controller.firmwareStarts;
      break;
    default:
      return execute(frame, controller);
  }
  return Reply(frame.acknowledge());
}

// Tries the loader window first, then the image window. The range must start inside the window and
// fit in what remains: with a window size of 0x1000 at 0x2000, address 0x2FF0 fits 16 bytes but
// not 17. A window is zero-filled on first access.
uint8_t* BootLoader::at(Controller& controller, uint32_t address, uint32_t length) {
  for (uint32_t base : {layout_.loaderAddress, layout_.imageAddress}) {
    if (address < base || address - base > layout_.windowSize || layout_.windowSize - (address - base) < length) {
      continue;
    }
    Bytes& window = controller.windows[base];
    window.resize(layout_.windowSize);
    return window.data() + (address - base);
  }
  return nullptr;
}

Reply BootLoader::memory(const ReceivedFrame& frame, Controller& controller) {
  const auto parameters = frame.parameters();
  const uint32_t address = frame.parameterWord(0), length = frame.parameterWord(4);
  const bool ramOpen = controller.bootLoader || controller.stagingHeld;
  uint8_t* memory = ramOpen ? at(controller, address, length) : nullptr;
  // The answer is a refusal while neither the boot loader nor staging is active, or when the range
  // lies outside both windows.
  if (memory == nullptr) return frame.negativeAcknowledge(kBootLoaderRefusal, "no RAM there");
  if (frame.command() == kWrite) {
    // A write must carry exactly 12 header bytes plus length data bytes.
    if (parameters.size() != kMemoryHead + size_t{length}) {
      return frame.negativeAcknowledge(kBootLoaderRefusal, "length");
    }
    std::copy_n(parameters.begin() + kMemoryHead, length, memory);
    return Reply(frame.acknowledge());
  }
  // The read answer repeats the address and length as host-order words before the data.
  Bytes data(kImageHead + length);
  std::memcpy(data.data(), &address, 4);
  std::memcpy(data.data() + 4, &length, 4);
  std::copy_n(memory, length, data.begin() + kImageHead);
  // XORing the last byte with 0x5A makes read-back differ from what was written.
  if (corruptReadBack_ && length > 0) data.back() ^= 0x5A;
  return Reply(frame.response(data));
}

// Needs the boot loader running, a target equal to the loader address, and a loader window touched
// by some earlier write or read. The first word at the image window gives the image length; that
// many bytes after the 8-byte head replace flash. A length of 256 copies imageAddress+8 .. +263.
Reply BootLoader::execute(const ReceivedFrame& frame, Controller& controller) {
  const bool programThere = controller.bootLoader && frame.parameterWord(0) == layout_.loaderAddress &&
                            controller.windows.count(layout_.loaderAddress) != 0;
  const uint8_t* head = programThere ? at(controller, layout_.imageAddress, kImageHead) : nullptr;
  uint32_t length = 0;
  if (head != nullptr) std::memcpy(&length, head, 4);
  const uint8_t* image = head != nullptr ? at(controller, layout_.imageAddress + kImageHead, length) : nullptr;
  if (image == nullptr) return frame.negativeAcknowledge(kBootLoaderRefusal, "no flasher program or image");
  controller.flash.assign(image, image + length);
  return Reply(frame.acknowledge());
}

// Every answer begins with sub. Log lines start with "c" and the controller number.
Reply BootLoader::control(const ReceivedFrame& frame, uint8_t number, Controller& controller) {
  const uint32_t sub = frame.parameterWord(0);
  const auto parameters = frame.parameters();
  std::string name = "c";  // appended, not added: GCC 12 misreads the sum as an overlapping copy
  name += std::to_string(number);
  Bytes answer(4);
  std::memcpy(answer.data(), &sub, 4);
  auto word = [&answer](uint32_t value) {
    const size_t at = answer.size();
    answer.resize(at + 4);
    std::memcpy(answer.data() + at, &value, 4);
  };
  switch (sub) {
    case firmware::kSerialNumberSubFunction:
      word(device_.config().serialNumber);
      break;
    case 9:  // {u32 9, u16 id, u16 length, value}
      // Only property id 0 is accepted. Its value byte sits at offset 8.
      if (parameters.size() < 9 || parameters[4] != 0 || parameters[5] != 0) {
        return frame.negativeAcknowledge(kBootLoaderRefusal, "property");
      }
      controller.startFirmwareFlag = parameters[8];
      controlLog_.push_back(name + " flag=" + std::to_string(controller.startFirmwareFlag));
      break;
    case 10:  // {u16 id, u16 length, value}
      // The answer is id 0, length 1, then the stored flag byte.
      answer.insert(answer.end(), {0, 0, 1, 0, controller.startFirmwareFlag});
      break;
    case 15:
      // Logs byte 4, or -1 when the record has no byte 4.
      controlLog_.push_back(name + " fpga=" + std::to_string(parameters.size() > 4 ? parameters[4] : -1));
      break;
    case 20:
      // Holding staging opens RAM without the boot loader. The answer names the image address for
      // the host to write to.
      controller.stagingHeld = true;
      word(layout_.imageAddress);
      break;
    case 21:
      controller.stagingHeld = false;
      break;
    case 22: {  // {u8 bank, 3 x 0, u32 offset, u32 RAM address, u32 length}
      const uint32_t offset = frame.parameterWord(8), length = frame.parameterWord(16);
      const uint8_t* source = at(controller, frame.parameterWord(12), length);
      if (source == nullptr || parameters.size() < 20) return frame.negativeAcknowledge(kBootLoaderRefusal, "RAM");
      // Flash grows to offset + length and never shrinks, and any gap is zero-filled. Flash of 100
      // bytes written at offset 200 for 50 bytes becomes 250 bytes, with bytes 100..199 zero.
      controller.flash.resize(std::max<size_t>(controller.flash.size(), size_t{offset} + length));
      std::copy_n(source, length, controller.flash.begin() + offset);
      controlLog_.push_back(name + " flash bank=" + std::to_string(parameters[4]) +
                            " offset=" + std::to_string(offset) + " length=" + std::to_string(length));
      break;
    }
    default:
      return frame.negativeAcknowledge(kBootLoaderRefusal, "sub-function");
  }
  return Reply(frame.response(answer));
}

}  // namespace qor::emulator
