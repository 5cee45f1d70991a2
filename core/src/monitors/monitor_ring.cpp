/*
 * Keeps monitor bytes in a fixed circular buffer whose used_ plus free_ stay equal to its size;
 * each copy in or out is split in two where it wraps past the end.
 */
#include "monitors/monitor_ring.hpp"

#include <algorithm>
#include <cstring>

namespace qor::client {

void MonitorRing::write(const uint8_t* data, size_t length) {
  if (length == 0) return;
  if (length > free_) {
    dataLost_ = true;
    return;
  }
  // Example: size 100, write_ 90, length 20: bytes go to 90–99 and 0–9, and write_ becomes 10.
  const size_t first = std::min(length, buffer_.size() - write_);
  memcpy(buffer_.data() + write_, data, first);
  memcpy(buffer_.data(), data + first, length - first);
  write_ = (write_ + length) % buffer_.size();
  used_ += length;
  free_ -= length;
}

void MonitorRing::copyOut(uint8_t* out, size_t length) {
  if (length == 0) return;
  const size_t first = std::min(length, buffer_.size() - read_);
  memcpy(out, buffer_.data() + read_, first);
  memcpy(out + first, buffer_.data(), length - first);
  read_ = (read_ + length) % buffer_.size();
  used_ -= length;
  free_ += length;
}

bool MonitorRing::readAll(uint8_t* out) {
  copyOut(out, used_);
  // used_ is already 0 here, so both indices restart at the buffer's start.
  read_ = write_ = 0;
  const bool lost = dataLost_;
  dataLost_ = false;
  return lost;
}

size_t MonitorRing::readItems(size_t itemSize, size_t capacity, uint8_t* out, bool& dataLost, bool& more) {
  // Whole items only: used 50, capacity 32, itemSize 12 gives min(4, 2) * 12 = 24 bytes, 2 items.
  const size_t length = std::min(used_ / itemSize, capacity / itemSize) * itemSize;
  copyOut(out, length);
  dataLost = dataLost_;
  dataLost_ = false;
  more = used_ != 0;
  return length / itemSize;
}

}  // namespace qor::client
