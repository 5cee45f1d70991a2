// The measurement of the incoming video's sync values by a firmware-command grabber (command 0x62).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "qor_kit/call.hpp"
#include "qor_lvds_grabber.h"

namespace qor::lvds {

// Starts a scan and waits (polling every millisecond) up to timeoutMs for it to complete.
uint32_t scanSyncValues(const kit::Call& call, uint8_t controlBytes, uint32_t timeoutMs);
// A scan, then the values asked for (each output may be NULL).
uint32_t syncInfo(const kit::Call& call, uint32_t* pixelClock, uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d,
                  uint32_t* e);
uint32_t syncInfo(const kit::Call& call, Qor_Lvds_FrameGrabber_SyncInfo2_t* info);

// The answers of the scan command as the library reads them, each only as far as it holds: the scan's state (u8 at
// +4); a value of size bytes at the least (u16 length at +6, the value from +8); a value, or the list of an interface
// scan (u16 length at +4, the list from +8), into the caller's room of *length bytes (the value's length out).
uint32_t scanStateOf(const kit::Call& call, std::span<const uint8_t> answer, uint8_t* state);
uint32_t fixedSyncValueOf(const kit::Call& call, std::span<const uint8_t> answer, size_t size, void* target);
uint32_t syncValueOf(const kit::Call& call, std::span<const uint8_t> answer, uint16_t* length, void* value);
uint32_t scanListOf(const kit::Call& call, std::span<const uint8_t> answer, uint16_t* length, void* data);
// The pixel clock in Hz of the firmware's clock count; 0 when it measured none.
uint32_t pixelClockOf(uint16_t count);

}  // namespace qor::lvds
