/*
 * Moves frames between host buffers and the command and response rings in card memory through a
 * channel file. writeFrame and readFrame mask the card's indices into the ring, check room or
 * content with cards::DwordRing, and move bytes through transferAround, which splits a transfer
 * that crosses the ring end in two. Neither function writes registers: each returns the new index
 * for its caller to publish.
 */
#include "card_rings.hpp"

#include <syslog.h>

#include <algorithm>

#include "QorPxi95xx_API.h"
#include "driver_access.hpp"
#include "qor_protocol.h"

namespace qor::pxi95xx {
namespace {

// The ring holds 0x40000 dwords, a power of two, so this mask takes an index modulo the ring: an
// index of 0x40005 becomes 5.
constexpr uint32_t kIndexMask = QORPXI95XX_RING_DWORDS - 1;
constexpr cards::DwordRing kRing{QORPXI95XX_RING_DWORDS};
constexpr uint32_t kHeaderBytes = sizeof(FirmwareMessageHeader);

// Moves length bytes at byte offset `offset` of the ring, in two transfers when they cross the ring end.
template <typename Transfer, typename Bytes>
int32_t transferAround(const RingState& ring, uint32_t offset, Bytes* data, uint32_t length, Transfer transfer) {
  // E.g. offset 0xFFFF8 and 20 bytes: 8 bytes go at the ring end, the other 12 at its start.
  const uint32_t room = QORPXI95XX_RING_SIZE - offset;
  const uint32_t first = std::min(length, room);
  if (const int32_t code = transfer(ring.base + offset, data, first)) return code;
  if (first == length) return 0;
  return transfer(ring.base, data + first, length - first);
}

}  // namespace

int32_t writeFrame(int file, const RingState& ring, const uint8_t* frame, uint32_t length, uint32_t* newWrite) {
  const uint32_t write = ring.write & kIndexMask;
  const uint32_t read = ring.read & kIndexMask;
  if (!kRing.fits(read, write, length)) return QORPXI95XX_ERROR_RING_FULL;
  const int32_t code = transferAround(
      ring, write * 4, frame, length,
      [file](uint32_t address, const uint8_t* data, uint32_t bytes) { return writeCard(file, address, data, bytes); });
  // A failed transfer returns before *newWrite is set, so the caller keeps the old index.
  if (code != 0) return code;
  *newWrite = kRing.advance(write, cards::frameDwords(length));
  return 0;
}

int32_t readFrame(int file, const RingState& ring, uint8_t* buffer, uint32_t capacity, uint32_t* length,
                  uint32_t* newRead) {
  const uint32_t read = ring.read & kIndexMask;
  const uint32_t write = ring.write & kIndexMask;
  *length = 0;
  *newRead = read;
  if (read == write) return 0;
  const auto readAt = [file](uint32_t address, uint8_t* data, uint32_t bytes) {
    return readCard(file, address, data, bytes);
  };
  FirmwareMessageHeader header{};
  auto* headerBytes = reinterpret_cast<uint8_t*>(&header);
  // The header is read alone first, since its length says how much more to read; it may itself
  // cross the ring end.
  if (const int32_t code = transferAround(ring, read * 4, headerBytes, kHeaderBytes, readAt)) return code;
  const uint32_t waiting = kRing.waiting(read, write);
  const uint32_t frameLength = header.length;
  // E.g. a header claiming 400 bytes while 8 dwords wait needs 100 dwords and fails the third
  // check.
  if (header.marker != QOR_FRAME_MARKER || frameLength < kHeaderBytes || cards::frameDwords(frameLength) > waiting) {
    syslog(LOG_WARNING, "Pxi95xx response ring inconsistent at %u (length %u): dropped up to %u\n", read, frameLength,
           write);
    *newRead = write;
    return QORPXI95XX_ERROR_LENGTH;
  }
  if (frameLength > capacity) return QORPXI95XX_ERROR_LENGTH;
  std::copy_n(headerBytes, kHeaderBytes, buffer);
  if (frameLength > kHeaderBytes) {
    // Taken modulo the ring size because the header may end at or past the ring end: from index
    // 0x3FFFF the body starts at byte 8.
    const uint32_t bodyOffset = (read * 4 + kHeaderBytes) % QORPXI95XX_RING_SIZE;
    if (const int32_t code =
            transferAround(ring, bodyOffset, buffer + kHeaderBytes, frameLength - kHeaderBytes, readAt)) {
      return code;
    }
  }
  *length = frameLength;
  *newRead = kRing.advance(read, cards::frameDwords(frameLength));
  return 0;
}

}  // namespace qor::pxi95xx
