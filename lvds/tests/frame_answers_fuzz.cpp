// The firmware-command grabber's answers in any shape: a frame read out in chunks is handed out only whole, exactly
// as its chunks carried it, and never beyond the caller's room; a pushed frame and the sync-scan values and lists are
// copied only as far as the answer holds them and the caller's room takes them.
// Input: byte 0 chooses the answers (bits 0-1: 0 chunked read-out, 1 pushed frame, 2 sync scan) and bytes 1-2 the
// caller's room (u16); then for the read-out answers, each a u16 length and its bytes; for a pushed frame the block
// (with a time stamp when bit 2 of byte 0 is set); for the sync scan one answer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "capture/frame_capture.hpp"
#include "capture/sync_scans.hpp"
#include "lvds_library.hpp"

namespace {

using namespace qor::lvds;

// A port that no process opened: failures are recorded for the process only.
constexpr uint32_t kPort = 254;
constexpr size_t kChunkHead = 16;

void require(bool holds) {
  if (!holds) std::abort();
}

// Exactly room bytes, so that the sanitizer sees a byte beyond them; none at all for no room, as a caller may give.
std::unique_ptr<uint8_t[]> roomOf(uint16_t room) { return room == 0 ? nullptr : std::make_unique<uint8_t[]>(room); }

void readOut(const qor::kit::Call& call, uint16_t room, std::span<const uint8_t> answers) {
  const auto buffer = roomOf(room);
  ChunkedFrame frame(buffer.get(), room);
  std::vector<uint8_t> carried;  // what the accepted chunks carried, in order
  while (answers.size() >= 2 && !frame.whole()) {
    const size_t length = std::min<size_t>(answers[0] | answers[1] << 8, answers.size() - 2);
    const std::span<const uint8_t> answer = answers.subspan(2, length);
    answers = answers.subspan(2 + length);
    if (frame.take(call, answer) != 0) return;
    if (answer.size() > kChunkHead) carried.insert(carried.end(), answer.begin() + kChunkHead, answer.end());
    carried.resize(frame.length());  // bytes past a chunk's length are not the frame's
    require(frame.length() <= room);
  }
  if (!frame.whole()) return;
  require(frame.length() == carried.size());
  require(frame.length() == 0 || std::memcmp(buffer.get(), carried.data(), carried.size()) == 0);
}

void pushed(const qor::kit::Call& call, uint16_t room, bool withTimeStamp, std::span<const uint8_t> block) {
  const auto buffer = roomOf(room);
  uint32_t length = room;
  uint64_t stamp = 0;
  if (pushedFrame(call, block, withTimeStamp, &stamp, buffer.get(), &length) != 0) return;
  const size_t head = withTimeStamp ? sizeof stamp : 0;
  require(length <= room && length == block.size() - head);
  require(length == 0 || std::memcmp(buffer.get(), block.data() + head, length) == 0);
}

void syncScan(const qor::kit::Call& call, uint16_t room, std::span<const uint8_t> answer) {
  uint8_t state = 0;
  scanStateOf(call, answer, &state);
  uint16_t clock = 0;
  if (fixedSyncValueOf(call, answer, sizeof clock, &clock) == 0) pixelClockOf(clock);
  uint32_t extra = 0;
  fixedSyncValueOf(call, answer, sizeof extra, &extra);
  for (const auto copy : {syncValueOf, scanListOf}) {
    const auto buffer = roomOf(room);
    uint16_t length = room;
    if (copy(call, answer, &length, buffer.get()) == 0) require(length <= room && length <= answer.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const qor::kit::Call call(kLvds, kPort);
  const uint16_t room = static_cast<uint16_t>(data[1] | data[2] << 8);
  const std::span<const uint8_t> rest(data + 3, size - 3);
  switch (data[0] & 0x3) {
    case 0:
      readOut(call, room, rest);
      break;
    case 1:
      pushed(call, room, (data[0] & 0x4) != 0, rest);
      break;
    default:
      syncScan(call, room, rest);
      break;
  }
  return 0;
}
