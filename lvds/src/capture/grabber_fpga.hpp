// The first-generation frame grabber, which has no firmware: the library drives its FPGA's registers and FIFO through
// the core's FPGA functions. The grabber API (frame_grabber.cpp) calls these after its checks; the exported
// Qor_Lvds_FrameGrabber1_ functions check the port first and call them too.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"
#include "qor_lvds_grabber.h"

namespace qor::lvds::fpga {

uint32_t hardwareInfo(const kit::Call& call, uint32_t* hardware, uint32_t* version, uint8_t* deserializer,
                      uint8_t* state);
uint32_t initInfo(const kit::Call& call, Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters);
uint32_t syncInfo(const kit::Call& call, uint32_t* pixelClock, uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d,
                  uint32_t* e);
uint32_t syncInfo(const kit::Call& call, Qor_Lvds_FrameGrabber_SyncInfo2_t* info);
uint32_t capture(const kit::Call& call);
uint32_t readFrame(const kit::Call& call, uint8_t* buffer, uint32_t* length);
uint32_t captureToBuffer(const kit::Call& call, uint32_t flags, uint8_t* buffer, uint32_t* length);
uint32_t readFrameToFile(const kit::Call& call, uint8_t mode, uint16_t width, uint16_t height, const char* path);
uint32_t loadReference(const kit::Call& call, const uint8_t* data, uint32_t length);
uint32_t readReference(const kit::Call& call, uint8_t* buffer, uint32_t* length);
uint32_t readReferenceToFile(const kit::Call& call, uint16_t width, uint16_t height, const char* path);
uint32_t compare(const kit::Call& call, uint32_t* result);
uint32_t setBitMask(const kit::Call& call, uint32_t mask);
uint32_t startExternalTrigger(const kit::Call& call, uint32_t level);
uint32_t stopExternalTrigger(const kit::Call& call);
uint32_t externalTriggerState(const kit::Call& call, uint32_t* state);
uint32_t setClockSource(const kit::Call& call, uint8_t mode);

}  // namespace qor::lvds::fpga
