// The firmware's signal update message (command 35): entries read from the start while bytes remain, little endian.
//   kind 0, whole value: u8 0; u16 signal id; u16 length L; L bytes
//   kind 1, segment:     u8 1; u16 signal id; u16 total T; u16 segment length S; u16 offset O; S bytes
// Any other kind ends the message. The lengths come from the device: an entry cut by the message's end ends it, and
// an entry that would not fit a value of QOR_CYCLOR_SIGNAL_VALUE_SIZE bytes is skipped.
#pragma once

#include <cstdint>
#include <span>

namespace qor::cyclor {

struct UpdatePiece {
  uint16_t signalId;
  uint16_t offset;  // where the bytes go in the signal's value
  uint16_t total;   // the value's length
  std::span<const uint8_t> bytes;
  bool complete() const { return offset + bytes.size() >= total; }
};

// Calls piece(UpdatePiece) for each usable entry, in order.
template <class Piece>
void walkUpdates(std::span<const uint8_t> message, uint32_t valueRoom, Piece&& piece);

namespace detail {
inline uint16_t u16At(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
}  // namespace detail

template <class Piece>
void walkUpdates(std::span<const uint8_t> message, uint32_t valueRoom, Piece&& piece) {
  size_t at = 0;
  while (at < message.size()) {
    const std::span<const uint8_t> rest = message.subspan(at);
    if (rest[0] == 0) {
      if (rest.size() < 5) return;
      const uint16_t length = detail::u16At(rest, 3);
      if (rest.size() - 5 < length) return;
      if (length <= valueRoom) piece(UpdatePiece{detail::u16At(rest, 1), 0, length, rest.subspan(5, length)});
      at += 5u + length;
    } else if (rest[0] == 1) {
      if (rest.size() < 9) return;
      const uint16_t total = detail::u16At(rest, 3);
      const uint16_t length = detail::u16At(rest, 5);
      const uint16_t offset = detail::u16At(rest, 7);
      if (rest.size() - 9 < length) return;
      if (total <= valueRoom && offset + length <= valueRoom) {
        piece(UpdatePiece{detail::u16At(rest, 1), offset, total, rest.subspan(9, length)});
      }
      at += 9u + length;
    } else {
      return;
    }
  }
}

}  // namespace qor::cyclor
