// Reading the receive FIFOs (sub-functions 7 and 8): one firmware answer holds every frame waiting; each frame is
// checked against the record it goes to before a byte is copied.
#include <algorithm>
#include <functional>

#include "common_library.hpp"
#include "qor_common_xcp.h"
#include "xcp_channel.hpp"
#include "xcp_fifo_frames.hpp"

namespace qor::common::xcp {
namespace {

using kit::GeneralError;

// Describes one kind of FIFO read: the sub-function to ask for, the frame type it accepts, and the
// limits and messages of that kind.
struct FifoRead {
  ChannelSubFunction subFunction;
  uint8_t frameType;          // the type every frame must have
  const char* otherTypeText;  // for a frame of the other known type; nullptr: that type counts as unknown
  size_t maxData;             // data bytes a record holds
  const char* fullText;       // the records are used up with frames left
};

// This is the default fullText. It means frames were still waiting when the caller's records ran
// out.
constexpr char kMoreFrames[] = "more frames are available";
// readPacked uses this instead, because there the info array is what runs out.
constexpr char kInfoFull[] = "buffer for frame info ('frames') is too small";
constexpr char kNeedsPlain[] =
    "received a frame with timestamp data - you need to deactivate timestamp data to use this function";
constexpr char kNeedsTimeStamps[] =
    "received a frame without timestamp data - you need to activate timestamp data to use this function";

// The two DTO reads differ only in the frame type they accept and in the hint they give for a
// frame of the other type.
constexpr FifoRead kDtoRead{kReadDtoReceive, kPlainFrame, kNeedsPlain, QOR_COMMON_XCP_MAX_DTO_DATA, kMoreFrames};
constexpr FifoRead kDtoReadTs{kReadDtoReceive, kTimeStampedFrame, kNeedsTimeStamps, QOR_COMMON_XCP_MAX_DTO_DATA,
                              kMoreFrames};
// A CTO read has no hint, so a time-stamped frame there is reported as an unknown type.
constexpr FifoRead kCtoRead{kReadCtoReceive, kPlainFrame, nullptr, QOR_COMMON_XCP_MAX_CTO_DATA, kMoreFrames};

// Stores frame `index` (from 0); a code ends the read.
using StoreFrame = std::function<uint32_t(uint32_t index, const FifoFrame& frame)>;

uint32_t checkFrame(const kit::Call& call, const FifoRead& read, uint32_t number, const FifoFrame& frame) {
  if (frame.type != read.frameType) {
    // Types up to kTimeStampedFrame are known. A known but wrong type gets the read's hint, if it
    // has one. Every other type is reported as invalid with the frame's number.
    if (frame.type <= kTimeStampedFrame && read.otherTypeText != nullptr) {
      return call.fail(kCommon.code(kInvalidConfiguration), "%s", read.otherTypeText);
    }
    return call.fail(GeneralError::InvalidResponseParameter, "the frame type of frame %u is unknown", number);
  }
  // This check keeps each copy into a record's data array within maxData bytes.
  if (frame.data.size() > read.maxData) {
    return call.fail(GeneralError::InvalidResponseLength,
                     "the data length of frame %u exceeds the maximum allowed length", number);
  }
  return 0;
}

// *count: the capacity in records on entry, the records stored on return.
uint32_t readFifo(const kit::Call& call, uint8_t channel, const FifoRead& read, uint32_t* count,
                  const StoreFrame& store) {
  std::vector<uint8_t> answer;
  // One request carrying only the channel header; the answer holds every frame that was waiting.
  if (uint32_t code = exchange(call, channelRequest(read.subFunction, channel, kChannelHeaderBytes), answer))
    return code;
  const kit::AnswerReader reader(answer);
  if (!reader.has(kChannelHeaderBytes)) return call.shortAnswer(reader);
  const uint32_t capacity = *count;
  uint32_t stored = 0;
  // Every return path goes through finish, so *count always holds the records filled, even when
  // the read fails part way.
  const auto finish = [&](uint32_t code) {
    *count = stored;
    return code;
  };
  FifoFrameWalker walker(reader.rest(kChannelHeaderBytes));
  while (!walker.atEnd()) {
    // Frame numbers in messages start at 1, while store gets indexes starting at 0.
    const uint32_t number = stored + 1;
    // The capacity is checked before the next frame is parsed. For example, capacity 2 with three
    // frames waiting stores two, fails on the third and leaves *count at 2; capacity 0 fails on
    // the first frame.
    if (stored == capacity) return finish(call.fail(GeneralError::ResponseBufferUndersized, "%s", read.fullText));
    const std::optional<FifoFrame> frame = walker.next();
    // The walker gives no frame when a frame's length does not fit what is left of the answer.
    if (!frame) {
      return finish(call.fail(GeneralError::InvalidResponseLength, "the length of frame %u is invalid", number));
    }
    // Each frame is checked before store runs, so no byte of a bad frame is copied.
    if (uint32_t code = checkFrame(call, read, number, *frame)) return finish(code);
    if (uint32_t code = store(stored, *frame)) return finish(code);
    ++stored;
  }
  return finish(0);
}

// A record per frame: Qor_Common_Xcp_DtoFrame_t, _DtoFrameTs_t or _CtoFrame_t.
template <class Record>
uint32_t readRecords(const kit::Call& call, uint8_t channel, const FifoRead& read, uint32_t* count, Record* frames) {
  if (uint32_t code = call.checkPort()) return code;
  // *count is read as the capacity, so it must be set by the caller before the call.
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  if (uint32_t code = call.checkPointer(frames, "frames")) return code;
  return readFifo(call, channel, read, count, [&](uint32_t index, const FifoFrame& frame) {
    // readFifo stops at the capacity, so index stays below the number of records the caller
    // provided.
    Record& record = frames[index];
    // Only bit 0 of the frame's flags is passed on.
    record.flag = frame.flags & 1;
    record.reserved1 = 0;
    record.length = static_cast<uint16_t>(frame.data.size());
    // The requires-expression picks, at compile time, the fields that only time-stamped records
    // have.
    if constexpr (requires { record.timeStamp; }) {
      std::fill(std::begin(record.reserved4), std::end(record.reserved4), 0);
      record.timeStamp = frame.timeStamp;
    }
    std::copy(frame.data.begin(), frame.data.end(), record.data);
    return 0u;
  });
}

// The data of all frames packed into the caller's buffer: Qor_Common_Xcp_FrameInfo_t or _FrameInfoTs_t.
template <class Info>
uint32_t readPacked(const kit::Call& call, uint8_t channel, const FifoRead& read, uint32_t flags, uint32_t bufferSize,
                    uint8_t* buffer, uint32_t* count, Info* frames) {
  if (uint32_t code = call.checkPort()) return code;
  // No flags are accepted; any set bit is refused.
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  if (uint32_t code = call.checkPointer(frames, "frames")) return code;
  // A copy of the read settings with another full message, so that running out of info records
  // names the frames array.
  FifoRead packed = read;
  packed.fullText = kInfoFull;
  uint32_t offset = 0;
  return readFifo(call, channel, packed, count, [&](uint32_t index, const FifoFrame& frame) {
    // offset only grows by data that fitted, so it never passes bufferSize and the subtraction is
    // the room left.
    if (frame.data.size() > bufferSize - offset) {
      return call.fail(GeneralError::ResponseBufferUndersized, "buffer for frame data ('buffer') is too small");
    }
    std::copy(frame.data.begin(), frame.data.end(), buffer + offset);
    Info& info = frames[index];
    info.flag = frame.flags & 1;
    info.length = static_cast<uint16_t>(frame.data.size());
    // offset is where this frame's data starts in buffer. For example, frames of 5 and 3 bytes get
    // offsets 0 and 5, and offset is 8 after both.
    info.offset = offset;
    if constexpr (requires { info.timeStamp; }) info.timeStamp = frame.timeStamp;
    offset += static_cast<uint32_t>(frame.data.size());
    return 0u;
  });
}

}  // namespace
}  // namespace qor::common::xcp

using qor::common::kCommon;
namespace xcp = qor::common::xcp;

// Each exported function builds a Call for the port and forwards to its template. Any exception
// becomes kCommon's failed-call code for the port.
uint32_t Qor_Common_Xcp_ReadDtoRxFifo(uint32_t port, uint8_t channel, uint32_t* count,
                                      Qor_Common_Xcp_DtoFrame_t* frames) try {
  return xcp::readRecords(qor::kit::Call(kCommon, port), channel, xcp::kDtoRead, count, frames);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_Xcp_ReadDtoRxFifoTs(uint32_t port, uint8_t channel, uint32_t* count,
                                        Qor_Common_Xcp_DtoFrameTs_t* frames) try {
  return xcp::readRecords(qor::kit::Call(kCommon, port), channel, xcp::kDtoReadTs, count, frames);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_Xcp_ReadCtoRxFifo(uint32_t port, uint8_t channel, uint32_t* count,
                                      Qor_Common_Xcp_CtoFrame_t* frames) try {
  return xcp::readRecords(qor::kit::Call(kCommon, port), channel, xcp::kCtoRead, count, frames);
} catch (...) {
  return kCommon.failedCall(port);
}

// The packed variants use the same DTO read settings as the record variants; only the way frames
// are stored differs.
uint32_t Qor_Common_Xcp_ReadDtoRxFifo2(uint32_t port, uint8_t channel, uint32_t flags, uint32_t bufferSize,
                                       uint8_t* buffer, uint32_t* count, Qor_Common_Xcp_FrameInfo_t* frames) try {
  return xcp::readPacked(qor::kit::Call(kCommon, port), channel, xcp::kDtoRead, flags, bufferSize, buffer, count,
                         frames);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_Xcp_ReadDtoRxFifo2Ts(uint32_t port, uint8_t channel, uint32_t flags, uint32_t bufferSize,
                                         uint8_t* buffer, uint32_t* count, Qor_Common_Xcp_FrameInfoTs_t* frames) try {
  return xcp::readPacked(qor::kit::Call(kCommon, port), channel, xcp::kDtoReadTs, flags, bufferSize, buffer, count,
                         frames);
} catch (...) {
  return kCommon.failedCall(port);
}
