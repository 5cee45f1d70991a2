// One frame of a firmware-command grabber: captured on command, then read out in chunks or, while the firmware pushes
// its frames (automatic read-out), taken from the core's frame buffer. A frame reaches the caller whole or not at all:
// chunks are bounded by what arrived, a frame whose length changes or that ends early is refused.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"

namespace qor::lvds {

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
