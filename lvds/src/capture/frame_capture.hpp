// One frame of a firmware-command grabber: captured on command, then read out in chunks or, while the firmware pushes
// its frames (automatic read-out), taken from the core's frame buffer. A frame reaches the caller whole or not at all:
// chunks are bounded by what arrived, a frame whose length changes or that ends early is refused.
#pragma once

#include <cstdint>
#include <span>

#include "qor_kit/call.hpp"

namespace qor::lvds {

// A frame read out in chunks (sub-function 11) into a buffer of room bytes, one answer at a time: each answer is the
// chunk's head (LvdsFrameChunk) and its bytes; the chunks follow each other from offset 0, every one names the same
// frame length, and together they make exactly that length. A first chunk of length 0 says there is no frame.
class ChunkedFrame {
 public:
  ChunkedFrame(uint8_t* buffer, uint32_t room) : buffer_(buffer), room_(room) {}
  // 0 while the frame goes on and once it is whole, else the refusal, recorded.
  uint32_t take(const kit::Call& call, std::span<const uint8_t> answer);
  bool whole() const { return whole_; }
  uint32_t length() const { return static_cast<uint32_t>(received_); }
  // After a refusal: the firmware still holds chunks of this frame, to be read away before the next read-out.
  bool chunksLeft() const { return chunksLeft_; }

 private:
  uint8_t* buffer_;
  uint32_t room_;
  uint64_t received_ = 0;
  uint32_t frameLength_ = 0;
  bool whole_ = false;
  bool chunksLeft_ = false;
};

// A frame the firmware pushed (the automatic read-out) as the core's frame buffer holds it: the u64 time stamp when
// one was asked for, then the frame. Into buffer (*length: the room in, the frame's length out); *timeStamp may be
// null.
uint32_t pushedFrame(const kit::Call& call, std::span<const uint8_t> block, bool withTimeStamp, uint64_t* timeStamp,
                     uint8_t* buffer, uint32_t* length);

uint32_t captureFrame(const kit::Call& call, bool timeStamp);
// *length: the room at buffer on entry, the frame's length on return. *timeStamp gets the frame's time stamp when
// one was asked for and the path delivers it (the automatic read-out).
uint32_t readCapturedFrame(const kit::Call& call, bool withTimeStamp, uint64_t* timeStamp, uint8_t* buffer,
                           uint32_t* length);
// The captured frame as a bitmap file of width x height pixels of 24 bits, in the row order mode names; a frame of
// fewer bytes than the file's pixels is refused.
uint32_t readCapturedFrameToFile(const kit::Call& call, uint8_t mode, uint16_t width, uint16_t height,
                                 const char* path);

}  // namespace qor::lvds
