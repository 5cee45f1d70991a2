/*
 * Emulates a card whose BAR0 is a file mapped shared under PLX_NODE_DIRECTORY, next to a file
 * holding its PCI identifiers. A thread wakes every commandPoll. It clears any doorbell in the
 * control word, then drains command-ring frames into device_.receive with sink_. Replies come back
 * through writeResponse and writeMonitor into rings in the same BAR0. A response may also raise an
 * interrupt, which waitForInterrupt consumes. The destructor stops the thread before unmapping and
 * deleting the files.
 */
#include "qor_emulator/cards/card94xx.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "Pxi94xx.h"
#include "driver_support.hpp"
#include "qor_emulator/cards/card_response_sink.hpp"
#include "qor_shared/firmware_records.hpp"

namespace qor::emulator {
namespace {

// errno is read at the throw, so this must directly follow the failing call.
[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Creates or truncates the node, sizes it and maps it shared, so that another mapping of the file
// sees the same bytes. The descriptor can be closed because the mapping outlives it, and an
// already existing directory is accepted.
volatile uint8_t* mapNode(const std::string& path, uint64_t size) {
  mkdir(PLX_NODE_DIRECTORY, 0755);
  const int node = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (node < 0) fail("cannot create " + path);
  if (ftruncate(node, static_cast<off_t>(size)) != 0) {
    close(node);
    fail("cannot size " + path);
  }
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, node, 0);
  close(node);
  if (mapping == MAP_FAILED) fail("cannot map " + path);
  return static_cast<volatile uint8_t*>(mapping);
}

// The PCI identifiers, as a driver reads them from the configuration space.
void writeConfiguration(const std::string& path, uint16_t vendorId, uint16_t deviceId) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // Host byte order, with the vendor ID in bytes 0 and 1 and the device ID in bytes 2 and 3.
  const uint16_t head[] = {vendorId, deviceId};
  file.write(reinterpret_cast<const char*>(head), sizeof head);
  if (!file) fail("cannot write " + path);
}

}  // namespace

void answerIdentification(Device& device, const Card94xxIdentification& identification) {
  constexpr uint32_t kEepromArea = 10;
  constexpr uint32_t kIdentifierAddress = 10;
  constexpr uint32_t kReportsPositionAddress = 0x12;
  constexpr uint32_t kPositionRegister = 0x2000;
  // The reply echoes parameter words 0 and 4, followed by the value.
  const auto answerWith = [](const ReceivedFrame& frame, uint32_t value) {
    return Reply(frame.response(words({frame.parameterWord(0), frame.parameterWord(4), value})));
  };
  const auto neither = [](const ReceivedFrame& frame) {
    // Unmatched requests get a bare acknowledge only when the frame asks for one, otherwise no
    // reply.
    return frame.header().requestKind == QOR_REQUEST_ACKNOWLEDGE ? Reply(frame.acknowledge()) : Reply();
  };
  // Copied out, so that the handlers capture the value rather than device.
  const uint32_t serialNumber = device.config().serialNumber;
  device.onCommand(firmware::kControllerControlCommand, [=](const ReceivedFrame& frame) {
    if (frame.parameterWord(0) == firmware::kSerialNumberSubFunction) {
      return Reply(frame.response(words({firmware::kSerialNumberSubFunction, serialNumber})));
    }
    if (frame.parameterWord(0) != kEepromArea) return neither(frame);
    switch (frame.parameterWord(4)) {
      case kIdentifierAddress:
        return answerWith(frame, identification.identifier);
      case kReportsPositionAddress:
        return answerWith(frame, identification.reportsPosition ? 1 : 0);
      default:
        return neither(frame);
    }
  });
  device.onCommand(0x0B, [=](const ReceivedFrame& frame) {
    if (frame.parameterWord(8) != kPositionRegister) return neither(frame);
    // Position goes in the top byte with fpgaValue OR'd below it; position 3 with 0x12 gives
    // 0x03000012.
    return answerWith(frame, uint32_t{identification.position} << 24 | identification.fpgaValue);
  });
}

Card94xx::Card94xx(Device& device, Card94xxConfig config)
    : device_(device),
      config_(config),
      nodePath_(std::string(PLX_NODE_DIRECTORY) + "Pxi94xx-" + std::to_string(config.deviceNumber)),
      bar0_(mapNode(nodePath_, config.bar0Size)),
      sink_(std::make_shared<CardResponseSink<Card94xx>>(*this)) {
  writeConfiguration(configurationPath(nodePath_), config_.pciVendorId, config_.pciDeviceId);
  // Only a BAR0 large enough for the rings gets them; run() never reads a smaller one.
  if (config_.bar0Size >= PXI94XX_BAR0_SIZE) {
    setRegister(PXI94XX_CONTROL_WORD, PXI94XX_CONTROL_WAITING);
    const std::pair<uint32_t, uint32_t> rings[] = {{PXI94XX_COMMAND_READ_INDEX, PXI94XX_COMMAND_RING_SIZE},
                                                   {PXI94XX_RESPONSE_READ_INDEX, PXI94XX_RESPONSE_RING_SIZE},
                                                   {PXI94XX_MONITOR_READ_INDEX, PXI94XX_MONITOR_RING_SIZE}};
    for (const auto& [readIndex, size] : rings) {
      // Both registers get the same dword position, so the ring starts empty away from zero; for
      // example, 1000 in a 256-dword ring gives 232.
      setRegister(readIndex, config_.firstRingIndex % (size / 4));
      setRegister(readIndex + 4, config_.firstRingIndex % (size / 4));
    }
  }
  // Started last, so the thread sees registers that are already set up.
  thread_ = std::thread([this] { run(); });
}

Card94xx::~Card94xx() {
  {
    // Setting the flag under the mutex keeps run()'s wait predicate from missing it. The join must
    // come before munmap because the thread reads BAR0.
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopRequested_.notify_all();
  thread_.join();
  munmap(const_cast<uint8_t*>(bar0_), config_.bar0Size);
  unlink(nodePath_.c_str());
  unlink(configurationPath(nodePath_).c_str());
}

uint32_t Card94xx::registerAt(uint32_t offset) const { return *reinterpret_cast<volatile uint32_t*>(bar0_ + offset); }

void Card94xx::setRegister(uint32_t offset, uint32_t value) {
  *reinterpret_cast<volatile uint32_t*>(bar0_ + offset) = value;
}

void Card94xx::run() {
  std::unique_lock lock(stopMutex_);
  // Each timeout runs one poll; the mutex is released during the work so the destructor can set
  // stopping_.
  while (!stopRequested_.wait_for(lock, config_.commandPoll, [this] { return stopping_; })) {
    if (config_.bar0Size < PXI94XX_BAR0_SIZE) continue;  // too small to hold the rings: a card that never answers
    lock.unlock();
    const uint32_t control = registerAt(PXI94XX_CONTROL_WORD);
    if (control & PXI94XX_CONTROL_DOORBELL) {
      ++doorbells_;
      setRegister(PXI94XX_CONTROL_WORD, PXI94XX_CONTROL_WAITING);
    }
    takeCommands();
    lock.lock();
  }
}

void Card94xx::takeCommands() {
  constexpr uint32_t dwords = PXI94XX_COMMAND_RING_SIZE / 4;
  // Indexes are dword positions, reduced modulo the ring's dword count.
  uint32_t read = registerAt(PXI94XX_COMMAND_READ_INDEX) % dwords;
  const uint32_t write = registerAt(PXI94XX_COMMAND_WRITE_INDEX) % dwords;
  while (read != write) {
    const uint32_t waiting = (write + dwords - read) % dwords;
    // The top 16 bits of a frame's first dword give its length in bytes; a frame takes at least
    // one dword, so a length of 10 spans 3 dwords and is trimmed to 10 bytes.
    const uint32_t length = registerAt(PXI94XX_COMMAND_RING + 4 * read) >> 16;
    const uint32_t frameDwords = std::max<uint32_t>(1, (length + 3) / 4);
    if (frameDwords > waiting) {  // a frame that lies about its length: the card drops the rest
      // Moving the read index to the write index discards everything still pending.
      setRegister(PXI94XX_COMMAND_READ_INDEX, write);
      return;
    }
    std::vector<uint8_t> frame(4 * frameDwords);
    for (uint32_t i = 0; i < frameDwords; ++i) {
      const uint32_t word = registerAt(PXI94XX_COMMAND_RING + 4 * ((read + i) % dwords));
      std::memcpy(frame.data() + 4 * i, &word, 4);
    }
    frame.resize(std::max<uint32_t>(length, 1));
    read = (read + frameDwords) % dwords;
    // Published before the frame is handed on, so its space is free while the device handles it.
    setRegister(PXI94XX_COMMAND_READ_INDEX, read);
    device_.receive(frame, sink_);
  }
}

// ringMutex_ serialises response and monitor writers. One dword is always kept unused, so that
// equal indexes mean empty. With read 6 and write 5, free is 1 and nothing fits.
bool Card94xx::writeRing(uint32_t data, uint32_t size, uint32_t readIndex, uint32_t writeIndex,
                         std::span<const uint8_t> frame) {
  std::lock_guard lock(ringMutex_);
  const uint32_t dwords = size / 4;
  const uint32_t read = registerAt(readIndex) % dwords;
  uint32_t write = registerAt(writeIndex) % dwords;
  const uint32_t free = read > write ? read - write : read + dwords - write;
  const uint32_t needed = static_cast<uint32_t>((frame.size() + 3) / 4);
  if (needed + 1 > free) return false;
  for (size_t offset = 0; offset < frame.size(); offset += 4) {
    uint32_t word = 0;
    // A final partial dword is padded with zeros.
    std::memcpy(&word, frame.data() + offset, std::min<size_t>(4, frame.size() - offset));
    setRegister(data + 4 * write, word);
    write = (write + 1) % dwords;
  }
  // The write index moves only after every word is stored.
  setRegister(writeIndex, write);
  return true;
}

bool Card94xx::writeMonitor(std::span<const uint8_t> frame) {
  return writeRing(PXI94XX_MONITOR_RING, PXI94XX_MONITOR_RING_SIZE, PXI94XX_MONITOR_READ_INDEX,
                   PXI94XX_MONITOR_WRITE_INDEX, frame);
}

bool Card94xx::writeResponse(std::span<const uint8_t> frame) {
  if (!writeRing(PXI94XX_RESPONSE_RING, PXI94XX_RESPONSE_RING_SIZE, PXI94XX_RESPONSE_READ_INDEX,
                 PXI94XX_RESPONSE_WRITE_INDEX, frame)) {
    return false;
  }
  // Fires only while the response-interrupt bit is set, then clears it, so each arming yields one
  // interrupt.
  const uint32_t interruptControl = registerAt(PXI94XX_INTERRUPT_CONTROL_WORD);
  if (interruptControl & PXI94XX_INTERRUPT_RESPONSE) {
    setRegister(PXI94XX_INTERRUPT_CONTROL_WORD, interruptControl & ~PXI94XX_INTERRUPT_RESPONSE);
    wakeWordSleepers(reinterpret_cast<volatile uint32_t*>(bar0_ + PXI94XX_INTERRUPT_CONTROL_WORD));
    {
      std::lock_guard lock(interruptMutex_);
      interruptPending_ = true;
    }
    interruptRaised_.notify_all();
  }
  return true;
}

// Consumes the pending flag and returns false on timeout; several responses raised before a wait
// count as one.
bool Card94xx::waitForInterrupt(std::chrono::milliseconds timeout) {
  std::unique_lock lock(interruptMutex_);
  if (!interruptRaised_.wait_for(lock, timeout, [this] { return interruptPending_; })) return false;
  interruptPending_ = false;
  return true;
}

}  // namespace qor::emulator
