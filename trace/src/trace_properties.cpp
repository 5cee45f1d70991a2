// The trace's properties: counts, the flushes, the memory limit, the live ASC file and the MDF values (kept and
// returned; nothing else reads them while the MDF export is not available). Failures belong to no port.
#include <algorithm>
#include <cstring>
#include <limits>

#include "trace_monitor.hpp"

namespace qor::trace {
namespace {

// Reads and writes a trace's properties by 16-bit id through a caller's length and byte buffer.
// Both directions first reject unknown ids and ids not allowed that way, then check the length and
// the data pointer, then dispatch. Entry counts and the memory limit are taken under the store or
// list mutex; the file names, the ASC maximum size and the MDF values are taken under the
// properties mutex. Numbers move as four raw bytes in host order and texts as NUL-terminated
// strings. Every failure is a TraceException with kNoPort.
enum PropertyId : uint16_t {
  kEntryCount = 0,
  kListEntryCount = 1,
  kDiscardTrace = 2,
  kDiscardList = 3,
  kMemoryLimit = 4,
  kAscFileName = 5,
  kAscMaxFileSize = 6,
  kMdfFileName = 7,
  kMdfValue = 8,
  kMdfAuthor = 9,
  kMdfSubject = 12,
};

// With checkKnown capping ids at 12, the texts are ids 5, 7 and 9 to 12; ids 10 and 11 have no
// name here but still pass and land in mdfTexts_ at index 1 and 2.
bool isText(uint16_t id) { return id == kAscFileName || id == kMdfFileName || id >= kMdfAuthor; }

void checkKnown(uint16_t id) {
  if (id > kMdfSubject) throw TraceException(kNoPort, kUnknownId, "");
}

void checkLength(uint32_t length, uint32_t minimum) {
  if (length < minimum) {
    throw TraceException(kNoPort, kInvalidParameter, "minimum length is " + std::to_string(minimum) + " bytes");
  }
}

void checkData(const void* data) {
  if (data == nullptr) throw TraceException(kNoPort, kInvalidParameter, "no data given");
}

void putValue(uint32_t value, uint32_t& length, uint8_t* data) {
  std::memcpy(data, &value, sizeof value);
  length = sizeof value;
}

void putText(const std::string& text, uint32_t& length, uint8_t* data) {
  // Length is at least 1 here, since getProperty checked it, so length - 1 cannot wrap. A
  // 10-character name into 4 bytes copies 3, puts the NUL at data[3] and reports 3, the NUL not
  // counted.
  const size_t copied = std::min<size_t>(text.size(), length - 1);
  std::memcpy(data, text.data(), copied);
  data[copied] = '\0';
  length = static_cast<uint32_t>(copied);
}

// Up to the NUL; with a length, never past it.
std::string takeText(uint32_t length, const uint8_t* data) {
  const auto* text = reinterpret_cast<const char*>(data);
  // With a length of 0, strlen has no bound, so the caller's text must end in a NUL.
  return std::string(text, length == 0 ? std::strlen(text) : strnlen(text, length));
}

uint32_t takeValue(const uint8_t* data) {
  uint32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  return value;
}

}  // namespace

void TraceMonitor::getProperty(uint16_t id, uint32_t& length, uint8_t* data) {
  checkKnown(id);
  if (id == kDiscardTrace || id == kDiscardList) {
    throw TraceException(kNoPort, kInvalidId, "this property id is write-only");
  }
  checkLength(length, isText(id) ? 1 : sizeof(uint32_t));
  checkData(data);
  switch (id) {
    case kEntryCount: {
      std::lock_guard store(storeMutex_);
      // total() is 64-bit; counts above 4294967295 report that maximum instead of wrapping.
      putValue(static_cast<uint32_t>(std::min<uint64_t>(store_.total(), std::numeric_limits<uint32_t>::max())), length,
               data);
      return;
    }
    case kListEntryCount: {
      std::lock_guard list(listMutex_);
      putValue(static_cast<uint32_t>(list_.size()), length, data);
      return;
    }
    case kMemoryLimit: {
      std::lock_guard store(storeMutex_);
      // memoryLimit_ is read under the store mutex because setProperty changes it together with
      // the store's own limit under that lock.
      putValue(memoryLimit_, length, data);
      return;
    }
    default:
      break;
  }
  std::lock_guard properties(propertiesMutex_);
  switch (id) {
    case kAscFileName:
      return putText(ascFileName_, length, data);
    case kAscMaxFileSize:
      return putValue(ascMaxFileSize_, length, data);
    case kMdfFileName:
      return putText(mdfFileName_, length, data);
    case kMdfValue:
      return putValue(mdfValue_, length, data);
    default:
      // Only ids 9 to 12 reach this, indexing mdfTexts_ 0 to 3.
      return putText(mdfTexts_[id - kMdfAuthor], length, data);
  }
}

void TraceMonitor::setProperty(uint16_t id, uint32_t length, const uint8_t* data) {
  checkKnown(id);
  if (id == kEntryCount || id == kListEntryCount) {
    throw TraceException(kNoPort, kInvalidId, "this property id is read-only");
  }
  // The discard ids are actions: they need neither length nor data and return before those checks.
  if (id == kDiscardTrace) return discardTrace();
  if (id == kDiscardList) {
    std::lock_guard list(listMutex_);
    return list_.clear();
  }
  // Texts skip the length check, since a length of 0 reads them up to their NUL.
  if (!isText(id)) checkLength(length, sizeof(uint32_t));
  checkData(data);
  if (id == kMemoryLimit) {
    const uint32_t limit = takeValue(data);
    std::lock_guard store(storeMutex_);
    memoryLimit_ = limit;
    return store_.setMemoryLimit(limit);
  }
  std::lock_guard properties(propertiesMutex_);
  switch (id) {
    case kAscFileName:
      ascFileName_ = takeText(length, data);
      return;
    // Any size: live output then goes on in a new file after each record that crosses it.
    case kAscMaxFileSize:
      ascMaxFileSize_ = takeValue(data);
      return;
    case kMdfFileName:
      mdfFileName_ = takeText(length, data);
      return;
    case kMdfValue:
      mdfValue_ = takeValue(data);
      return;
    default:
      mdfTexts_[id - kMdfAuthor] = takeText(length, data);
      return;
  }
}

}  // namespace qor::trace
