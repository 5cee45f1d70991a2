/*
 * Emulates the bridge driver's request interface. The one live PlxDriver is held in a process-wide
 * pointer, and the static request resolves the descriptor's path and hands the request to it under
 * currentMutex. Cards come from in-process Card94xx objects through addCard, or from card node
 * files through addCardNodes, which maps each node's first page to reach the interrupt control
 * word another process writes. answer serves version, device search, BAR, config space, common
 * buffer and interrupt wait requests. Tests steer it with setVersion, failCalls and
 * addServiceDevice, and mutex_ guards the driver's own state.
 */
#include "qor_emulator/cards/plx_driver.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "Pxi94xx.h"
#include "driver_support.hpp"

namespace qor::emulator {
namespace {

constexpr uint32_t kStatusNotFound = 0x200;
constexpr uint32_t kStatusTimeout = 13;
constexpr uint64_t kBar0Physical = 0xF0000000;
constexpr uint64_t kCommonBufferPhysical = 0x10000000;
constexpr uint32_t kCommonBufferSize = 0x100000;
constexpr char kCardNodePrefix[] = PLX_NODE_DIRECTORY "Pxi94xx-";
constexpr char kServiceNode[] = PLX_NODE_DIRECTORY "PlxSvc";

// The single live driver. The constructor refuses a second one, and the destructor clears the
// pointer.
PlxDriver* current = nullptr;
std::mutex currentMutex;

// A pattern field of 0xFFFF matches any identifier.
bool matches(const PlxDeviceKey_t& pattern, uint16_t vendorId, uint16_t deviceId) {
  return (pattern.vendorId == 0xFFFF || pattern.vendorId == vendorId) &&
         (pattern.deviceId == 0xFFFF || pattern.deviceId == deviceId);
}

constexpr size_t kNodePage = 4096;

// Fails the way an unsupported ioctl does, with errno set to ENOTTY. It is used for unknown
// requests, foreign nodes and armed failures.
int refuse() {
  errno = ENOTTY;
  return -1;
}

}  // namespace

PlxDriver::PlxDriver() {
  std::lock_guard lock(currentMutex);
  if (current != nullptr) throw std::logic_error("one emulated bridge driver at a time");
  current = this;
}

// The pointer is cleared under currentMutex, so a request can no longer reach this driver once the
// unlinking and unmapping start.
PlxDriver::~PlxDriver() {
  std::lock_guard lock(currentMutex);
  current = nullptr;
  if (!serviceNode_.empty()) unlink(serviceNode_.c_str());
  for (void* mapping : nodeMappings_) munmap(mapping, kNodePage);
}

int PlxDriver::request(int descriptor, unsigned long request, void* record) {
  std::lock_guard lock(currentMutex);
  if (current == nullptr || record == nullptr) return refuse();
  return current->answer(pathOfDescriptor(descriptor), request, record);
}

void PlxDriver::addCard(Card94xx& card) {
  std::lock_guard lock(mutex_);
  cards_.push_back({card.config().deviceNumber, card.config().pciDeviceId, card.config().pciVendorId,
                    card.config().bar0Size, &card});
}

size_t PlxDriver::addCardNodes() {
  std::lock_guard lock(mutex_);
  DIR* directory = opendir(PLX_NODE_DIRECTORY);
  if (directory == nullptr) return 0;
  // Skips the directory part of kCardNodePrefix (sizeof counts the terminator, hence the minus
  // one), leaving the prefix of a bare entry name.
  const std::string prefix = kCardNodePrefix + sizeof PLX_NODE_DIRECTORY - 1;
  size_t added = 0;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    // Accepts only the prefix followed by one or more digits, e.g. "Pxi94xx-12". "Pxi94xx-" and
    // "Pxi94xx-1a" are skipped.
    const size_t digits = name.find_first_not_of("0123456789", prefix.size());
    if (name.rfind(prefix, 0) != 0 || digits != std::string::npos || name.size() == prefix.size()) continue;
    const std::string node = PLX_NODE_DIRECTORY + name;
    uint16_t identifiers[2] = {};
    std::ifstream configuration(Card94xx::configurationPath(node), std::ios::binary);
    // The configuration file starts with the vendor ID and then the device ID as 16-bit words in
    // host order. A node whose file is shorter is skipped.
    if (!configuration.read(reinterpret_cast<char*>(identifiers), sizeof identifiers)) continue;
    struct stat file;
    const int descriptor = open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) continue;
    // A node file is mapped only if it holds at least one page, and its full size is later
    // reported as the card's BAR 0 size.
    void* page = fstat(descriptor, &file) == 0 && file.st_size >= static_cast<off_t>(kNodePage)
                     ? mmap(nullptr, kNodePage, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0)
                     : MAP_FAILED;
    // The shared mapping stays valid after its descriptor is closed. It is released in the
    // destructor.
    close(descriptor);
    if (page == MAP_FAILED) continue;
    nodeMappings_.push_back(page);
    const auto deviceNumber = static_cast<uint16_t>(std::stoul(name.substr(prefix.size())));
    cards_.push_back(
        {deviceNumber, identifiers[1], identifiers[0], static_cast<uint64_t>(file.st_size), nullptr,
         reinterpret_cast<volatile uint32_t*>(static_cast<uint8_t*>(page) + PXI94XX_INTERRUPT_CONTROL_WORD)});
    ++added;
  }
  closedir(directory);
  return added;
}

// Rereads the word after every wake, because the sleep may end early or the word may have changed
// to another value with the bit still set. Returns true as soon as the response bit is clear, and
// false once the deadline passes with it set; with a zero timeout only the first read counts.
bool PlxDriver::waitForClearedInterruptEnable(volatile uint32_t* interruptControl, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const uint32_t value = *interruptControl;
    if (!(value & PXI94XX_INTERRUPT_RESPONSE)) return true;
    if (!sleepWhileWordIs(interruptControl, value, deadline)) return false;
  }
}

// The first call creates the node directory, where an error such as it already existing is
// ignored, and an empty service node. Service devices carry vendor 0x1234, BAR 0 size 0 and no
// card.
void PlxDriver::addServiceDevice(uint16_t deviceNumber, uint16_t pciDeviceId) {
  std::lock_guard lock(mutex_);
  if (serviceNode_.empty()) {
    mkdir(PLX_NODE_DIRECTORY, 0755);
    const int node = open(kServiceNode, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (node < 0) throw std::runtime_error("cannot create the service node");
    close(node);
    serviceNode_ = kServiceNode;
  }
  serviceDevices_.push_back({deviceNumber, pciDeviceId, 0x1234, 0, nullptr});
}

void PlxDriver::setVersion(uint8_t major, uint8_t minor, uint8_t revision) {
  std::lock_guard lock(mutex_);
  // Packs the version as major, minor and revision bytes, e.g. 1.2.3 becomes 0x010203.
  version_ = uint32_t{major} << 16 | uint32_t{minor} << 8 | revision;
}

void PlxDriver::failCalls(bool fail) {
  std::lock_guard lock(mutex_);
  failCalls_ = fail;
}

std::optional<PlxDriver::ConfigWrite> PlxDriver::lastConfigWrite() const {
  std::lock_guard lock(mutex_);
  return lastConfigWrite_;
}

// The caller holds mutex_. If device numbers repeat, the first card added wins.
const PlxDriver::Found* PlxDriver::cardByDeviceNumber(uint16_t deviceNumber) const {
  for (const auto& found : cards_) {
    if (found.deviceNumber == deviceNumber) return &found;
  }
  return nullptr;
}

int PlxDriver::answer(const std::string& node, unsigned long request, void* raw) {
  std::unique_lock lock(mutex_);
  const bool cardNode = node.rfind(kCardNodePrefix, 0) == 0;
  // Unless calls are set to fail, only card nodes and the service node are served. The node kind
  // also picks which device list a search scans.
  if (failCalls_ || (!cardNode && node != kServiceNode)) return refuse();
  // The card number is the path's tail after the prefix, e.g. ".../Pxi94xx-7" gives 7. The service
  // node uses 0.
  const uint16_t nodeNumber = cardNode ? static_cast<uint16_t>(std::stoul(node.substr(sizeof kCardNodePrefix - 1))) : 0;
  auto* record = static_cast<PlxRequest_t*>(raw);
  record->status = 0;
  // Request codes are taken as offsets from PLX_REQUEST(0).
  switch (request - PLX_REQUEST(0)) {
    case PLX_REQUEST_VERSION_CHECK:
    case PLX_REQUEST_DRIVER_VERSION:
      record->value0 = version_;
      return 0;
    case PLX_REQUEST_FIND_DEVICE: {
      const auto& devices = cardNode ? cards_ : serviceDevices_;
      std::vector<const Found*> matching;
      for (const auto& found : devices) {
        if (matches(record->key, found.pciVendorId, found.pciDeviceId)) matching.push_back(&found);
      }
      // On input value0 is the index among the matching devices. On a miss the status is not-found
      // and value0 holds the match count, e.g. two matches and index 2 give status 0x200 with
      // value0 2.
      const auto wanted = static_cast<int64_t>(record->value0);
      if (wanted < 0 || wanted >= static_cast<int64_t>(matching.size())) {
        record->status = kStatusNotFound;
        record->value0 = matching.size();
        return 0;
      }
      const Found& found = *matching[static_cast<size_t>(wanted)];
      record->key = PlxDeviceKey_t{};
      // The bus is the device number plus one, so device 0 sits on bus 1. Config reads use the
      // same mapping.
      record->key.bus = static_cast<uint8_t>(found.deviceNumber + 1);
      record->key.vendorId = found.pciVendorId;
      record->key.deviceId = found.pciDeviceId;
      record->key.deviceNumber = found.deviceNumber;
      return 0;
    }
    case PLX_REQUEST_BAR_PROPERTIES: {
      const Found* card = cardNode ? cardByDeviceNumber(nodeNumber) : nullptr;
      PlxBarProperties_t properties{};
      // Only BAR 0 of a known card node gets values. Any other BAR or node gets zeroed properties.
      if (card != nullptr && record->value0 == 0) {
        // Gives each card its own BAR 0 address, e.g. device 2 maps at 0xF0000000 + 2 *
        // PXI94XX_BAR0_SIZE.
        properties.physicalAddress = kBar0Physical + uint64_t{card->deviceNumber} * PXI94XX_BAR0_SIZE;
        properties.size = card->bar0Size;
      }
      std::memcpy(record->reply, &properties, sizeof properties);
      return 0;
    }
    case PLX_REQUEST_BAR_MAP_PREPARE:
      return 0;
    case PLX_REQUEST_CONFIG_READ: {
      // All ones is what a read of an empty slot gives. Only offset 0 of slot 0 on a card's bus
      // returns the ID word, with the device ID high and the vendor ID low.
      record->value1 = 0xFFFFFFFF;
      for (const auto& found : cards_) {
        if (record->key.bus == found.deviceNumber + 1 && record->key.slot == 0 && record->value0 == 0) {
          record->value1 = uint32_t{found.pciDeviceId} << 16 | found.pciVendorId;
        }
      }
      return 0;
    }
    case PLX_REQUEST_CONFIG_WRITE:
      // Only the latest write is kept, and each write replaces the one before.
      lastConfigWrite_ = ConfigWrite{record->key.bus, record->key.slot, record->key.function,
                                     static_cast<uint16_t>(record->value0), static_cast<uint32_t>(record->value1)};
      return 0;
    case PLX_REQUEST_COMMON_BUFFER: {
      // Three 64-bit words: a fixed first word, then the physical address and size of the common
      // buffer.
      const uint64_t words[3] = {0xDEAD, kCommonBufferPhysical, kCommonBufferSize};
      std::memcpy(record->reply, words, sizeof words);
      return 0;
    }
    case PLX_REQUEST_NOTIFICATION_REGISTER:
      // Handles count up and are never reused. Cancelling them does nothing.
      record->value0 = nextHandle_++;
      return 0;
    case PLX_REQUEST_NOTIFICATION_CANCEL:
      return 0;
    case PLX_REQUEST_NOTIFICATION_WAIT: {
      const Found* card = cardNode ? cardByDeviceNumber(nodeNumber) : nullptr;
      if (card == nullptr) {
        record->status = kStatusNotFound;
        return 0;
      }
      // Copied before unlocking, since addCard or addCardNodes may grow cards_ and move the entry
      // card points at.
      Card94xx* waited = card->card;
      volatile uint32_t* interruptControl = card->interruptControl;
      // value1 carries the timeout in milliseconds.
      const std::chrono::milliseconds timeout(record->value1);
      lock.unlock();  // the wait must not hold the driver
      // An in-process card waits on its own. A node card waits for the other process to clear the
      // response bit.
      const bool came = waited != nullptr ? waited->waitForInterrupt(timeout)
                                          : waitForClearedInterruptEnable(interruptControl, timeout);
      record->status = came ? 0 : kStatusTimeout;
      return 0;
    }
    default:
      return refuse();
  }
}

}  // namespace qor::emulator
