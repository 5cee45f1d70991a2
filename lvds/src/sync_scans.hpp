// The measurement of the incoming video's sync values by a firmware-command grabber (command 0x62).
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"
#include "qor_lvds_grabber.h"

namespace qor::lvds {

// Starts a scan and waits (polling every millisecond) up to timeoutMs for it to complete.
uint32_t scanSyncValues(const kit::Call& call, uint8_t controlBytes, uint32_t timeoutMs);
// A scan, then the values asked for (each output may be NULL).
uint32_t syncInfo(const kit::Call& call, uint32_t* pixelClock, uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d,
                  uint32_t* e);
uint32_t syncInfo(const kit::Call& call, Qor_Lvds_FrameGrabber_SyncInfo2_t* info);

}  // namespace qor::lvds
