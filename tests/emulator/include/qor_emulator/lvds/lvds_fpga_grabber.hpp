// The FPGA of the first-generation frame grabber, which has no firmware: 32-bit registers and a FIFO of blocks that
// begin with a 12-byte header {0x10, 0x01, u32 length, u32 offset, 0x1F, 0}.
//
//   0 hardware value (bits 16-31)      1 version in tenths (bits 24-31)   3 state flag (bit 0), deserializer code
//   (bits 8-11), levels (16-19); bit 25 written starts a sync measurement, after which 10 reads non-zero
//   4 write 1: capture a frame (bit 17 done, bit 16 sync error with 17 holding line and column); write 2: the next
//     FIFO read gives the captured frame
//   5 bit 0: a reference is stored; write 2: the next FIFO read gives it
//   6 bit 0 comparator ready, bit 8 compare done after 16 was written; 7 the compare result
//   9 the trigger state a test sets; what the host wrote is kept apart
//   any other register keeps what was written
// Frame n (counted by the captures from 1) is LvdsGrabberFirmware::frameBytes(n, size). Blocks the host writes to the
// FIFO are kept as the reference, put together by their offsets.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "qor_emulator/frame.hpp"
#include "qor_emulator/lvds/fpga_model.hpp"

namespace qor::emulator {

class LvdsFpgaGrabber : public FpgaModel {
 public:
  uint32_t readRegister(uint8_t number, uint32_t* value) override;
  uint32_t writeRegister(uint8_t number, uint32_t value) override;
  uint32_t readFifo(std::vector<uint8_t>& block) override;
  uint32_t writeFifo(std::span<const uint8_t> block) override;

  // ---- behaviour ----
  void setRegister(uint8_t number, uint32_t value);
  void setFrameSize(uint32_t bytes);
  // Reads of register 4 until a capture is done (0: it never is), and a sync error instead of a frame.
  void setCaptureReads(uint32_t reads);
  void setSyncError(std::optional<std::pair<uint16_t, uint16_t>> lineAndColumn);
  // Reads of register 10 until a sync measurement shows (0: never).
  void setSyncReads(uint32_t reads);
  // Reads of register 6 until the comparator is ready and until a compare is done (0: never).
  void setCompareReads(uint32_t readyReads, uint32_t doneReads);
  void setReference(Bytes reference);
  // A lie of the next FIFO block a read-out gives.
  enum class BlockFault { None, Marker, LongerThanSent, Offset, HeadOnly };
  void setBlockFault(BlockFault fault);
  // An operation that fails with this code (0: none), as a daemon refuses it.
  void failRegister(uint8_t number, uint32_t code);

  // ---- what the host did ----
  std::optional<uint32_t> written(uint8_t number) const;
  std::vector<std::pair<uint8_t, uint32_t>> writes() const;
  uint32_t registerReads(uint8_t number) const;
  uint32_t framesCaptured() const;
  std::vector<Bytes> fifoWrites() const;
  // The blocks written to the FIFO, put together by their offsets.
  Bytes reference() const;

  static Bytes block(std::span<const uint8_t> data, uint32_t offset);

 private:
  enum class Pending { None, Frame, Reference };

  mutable std::mutex mutex_;  // guards what follows
  std::map<uint8_t, uint32_t> registers_;
  std::map<uint8_t, uint32_t> written_;
  std::vector<std::pair<uint8_t, uint32_t>> writes_;
  std::map<uint8_t, uint32_t> reads_;
  std::map<uint8_t, uint32_t> failures_;
  uint32_t frameSize_ = 64;
  uint32_t captureReads_ = 2;
  uint32_t syncReads_ = 2;
  uint32_t readyReads_ = 1;
  uint32_t doneReads_ = 2;
  std::optional<std::pair<uint16_t, uint16_t>> syncError_;
  BlockFault fault_ = BlockFault::None;
  uint32_t captured_ = 0;
  uint32_t sinceCapture_ = 0;
  bool capturing_ = false;
  uint32_t sinceSync_ = 0;
  bool measuring_ = false;
  uint32_t compareReadsSoFar_ = 0;
  bool comparing_ = false;
  Bytes frame_;
  std::optional<Bytes> reference_;
  Pending pending_ = Pending::None;
  std::vector<Bytes> fifoWrites_;
};

}  // namespace qor::emulator
