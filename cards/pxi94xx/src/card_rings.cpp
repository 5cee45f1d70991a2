/*
 * Moves frames between the host and the three rings in a card's BAR0, each described by a
 * RingLayout with a data area and two index registers that count dwords. Every access is a
 * volatile 32-bit load or store through readRegister and writeRegister. writeFrame copies the
 * frame dword by dword from the write index and publishes the new write index last. The readers
 * check both indices, take the frame length from the upper half of the frame's first dword, check
 * it against the dwords waiting, copy it out with wrap-around, and only then move the read index
 * past it.
 */
#include "card_rings.hpp"

#include <syslog.h>

#include <algorithm>
#include <cstring>

#include "Pxi94xx.h"
#include "qor_protocol.h"

namespace qor::pxi94xx {

// These ring tables are built from the BAR0 constants of the public header.
const RingLayout kCommandRing{"command", PXI94XX_COMMAND_RING, PXI94XX_COMMAND_RING_SIZE, PXI94XX_COMMAND_READ_INDEX,
                              PXI94XX_COMMAND_WRITE_INDEX};
const RingLayout kResponseRing{"response", PXI94XX_RESPONSE_RING, PXI94XX_RESPONSE_RING_SIZE,
                               PXI94XX_RESPONSE_READ_INDEX, PXI94XX_RESPONSE_WRITE_INDEX};
const RingLayout kMonitorRing{"monitor", PXI94XX_MONITOR_RING, PXI94XX_MONITOR_RING_SIZE, PXI94XX_MONITOR_READ_INDEX,
                              PXI94XX_MONITOR_WRITE_INDEX};

// The volatile access makes every call a real load from card memory, never a cached value.
uint32_t readRegister(volatile uint8_t* bar0, uint32_t offset) {
  return *reinterpret_cast<volatile uint32_t*>(bar0 + offset);
}

void writeRegister(volatile uint8_t* bar0, uint32_t offset, uint32_t value) {
  *reinterpret_cast<volatile uint32_t*>(bar0 + offset) = value;
}

namespace {

struct Indices {
  uint32_t read;
  uint32_t write;
};

// Both indices must lie below the ring's dword count. The command ring has 0x200000 bytes, which
// is 0x80000 dwords, so an index of 0x80000 or more is logged and rejected.
bool readIndices(volatile uint8_t* bar0, const RingLayout& ring, Indices* indices) {
  indices->read = readRegister(bar0, ring.readIndex);
  indices->write = readRegister(bar0, ring.writeIndex);
  if (indices->read < ring.dwords() && indices->write < ring.dwords()) return true;
  syslog(LOG_ERR, "Pxi94xx: %s ring indices out of range (read %u, write %u)\n", ring.name, indices->read,
         indices->write);
  return false;
}

uint32_t ringDword(volatile uint8_t* bar0, const RingLayout& ring, uint32_t index) {
  return readRegister(bar0, ring.data + 4 * index);
}

// Copies length bytes of the frame that starts at dword index, wrapping at the ring end.
void copyOut(volatile uint8_t* bar0, const RingLayout& ring, uint32_t index, uint8_t* target, uint32_t length) {
  // Each pass reads one whole dword, and the last pass copies only the bytes still needed: a
  // 14-byte frame reads four dwords and takes 2 bytes of the last one.
  for (uint32_t offset = 0; offset < length; offset += 4) {
    const uint32_t word = ringDword(bar0, ring, index);
    std::memcpy(target + offset, &word, std::min<uint32_t>(4, length - offset));
    index = ring.cursor().advance(index, 1);
  }
}

// The length of the frame at the read index, or 0 when the ring holds no well-formed frame there.
uint32_t frameLengthAt(volatile uint8_t* bar0, const RingLayout& ring, const Indices& indices) {
  // The frame length is the upper 16 bits of the first dword, that is the frame's u16 at byte 2 on
  // a little-endian host.
  const uint32_t length = ringDword(bar0, ring, indices.read) >> 16;
  const uint32_t waiting = ring.cursor().waiting(indices.read, indices.write);
  // A frame shorter than its header, or longer than the dwords the card has written so far, means
  // the ring cannot be trusted.
  if (length >= QOR_FRAME_HEADER_SIZE && cards::frameDwords(length) <= waiting) return length;
  syslog(LOG_ERR, "Pxi94xx: %s ring holds a frame of %u bytes with %u dwords written; ring emptied\n", ring.name,
         length, waiting);
  return 0;
}

}  // namespace

void discardFrames(volatile uint8_t* bar0, const RingLayout& ring) {
  // The modulo keeps the stored read index inside the ring even when the card's write index is out
  // of range.
  writeRegister(bar0, ring.readIndex, readRegister(bar0, ring.writeIndex) % ring.dwords());
}

uint32_t writeFrame(volatile uint8_t* bar0, const RingLayout& ring, const uint8_t* frame, uint16_t length) {
  Indices indices;
  if (!readIndices(bar0, ring, &indices)) return PXI94XX_ERROR_BAD_ANSWER;
  // Bad indices are reported without touching the ring, and a frame that does not fit leaves the
  // ring unchanged.
  if (!ring.cursor().fits(indices.read, indices.write, length)) return PXI94XX_ERROR_RING_FULL;
  uint32_t index = indices.write;
  for (uint32_t offset = 0; offset < length; offset += 4) {
    uint32_t word = 0;  // a partial last dword is padded with zero bytes
    std::memcpy(&word, frame + offset, std::min<uint32_t>(4, length - offset));
    writeRegister(bar0, ring.data + 4 * index, word);
    index = ring.cursor().advance(index, 1);
  }
  // The write index is stored only after every data dword, so the card never sees the frame
  // counted before its data has been written.
  writeRegister(bar0, ring.writeIndex, index);
  return 0;
}

uint32_t readFrame(volatile uint8_t* bar0, const RingLayout& ring, uint8_t* buffer, uint32_t capacity,
                   uint32_t* length) {
  *length = 0;
  Indices indices;
  if (!readIndices(bar0, ring, &indices)) {
    discardFrames(bar0, ring);
    return PXI94XX_ERROR_BAD_ANSWER;
  }
  // Equal indices mean an empty ring, which is success with length 0.
  if (indices.read == indices.write) return 0;
  const uint32_t frameLength = frameLengthAt(bar0, ring, indices);
  if (frameLength == 0) {
    // A malformed frame empties the ring by moving the read index to the write index read at the
    // start.
    writeRegister(bar0, ring.readIndex, indices.write);
    return PXI94XX_ERROR_BAD_ANSWER;
  }
  // A frame larger than the capacity is left in place with the read index unchanged, so a later
  // call with a larger buffer can still read it.
  if (frameLength > capacity) return PXI94XX_ERROR_BUFFER_TOO_SMALL;
  copyOut(bar0, ring, indices.read, buffer, frameLength);
  // The read index advances only after the copy, so the card cannot overwrite the frame while it
  // is being read.
  writeRegister(bar0, ring.readIndex, ring.cursor().advance(indices.read, cards::frameDwords(frameLength)));
  *length = frameLength;
  return 0;
}

uint32_t readFrames(volatile uint8_t* bar0, const RingLayout& ring, uint8_t* buffer, uint32_t capacity, uint32_t* total,
                    uint32_t* count) {
  *total = 0;
  *count = 0;
  Indices indices;
  if (!readIndices(bar0, ring, &indices)) {
    discardFrames(bar0, ring);
    return PXI94XX_ERROR_BAD_ANSWER;
  }
  // Only the frames written before the walk began: the card may go on writing behind it.
  while (indices.read != indices.write) {
    const uint32_t frameLength = frameLengthAt(bar0, ring, indices);
    if (frameLength == 0) {
      writeRegister(bar0, ring.readIndex, indices.write);
      return PXI94XX_ERROR_BAD_ANSWER;
    }
    // *total never exceeds capacity, so this subtraction cannot wrap. The first frame that does
    // not fit ends the walk, and it and every later frame stay in the ring.
    if (frameLength > capacity - *total) break;
    copyOut(bar0, ring, indices.read, buffer + *total, frameLength);
    indices.read = ring.cursor().advance(indices.read, cards::frameDwords(frameLength));
    *total += frameLength;
    ++*count;
  }
  // The read index is written once, after the walk, so the card sees the freed room only when
  // every copied frame has been read.
  writeRegister(bar0, ring.readIndex, indices.read);
  return 0;
}

}  // namespace qor::pxi94xx
