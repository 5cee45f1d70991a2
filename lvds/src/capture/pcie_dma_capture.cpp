// PCIe DMA capture: the grabber's firmware writes each frame into the next buffer of a ring in host memory (the core's
// DMA channel) and moves the channel's write position on; the library takes the newest complete buffer and sets the
// write limit to it, so the firmware writes every other buffer but not the one being read. What the firmware reports
// of its frames (offsets and sizes within a buffer) and of the ring (its write position) is checked before it is used.
#include <cstring>
#include <optional>
#include <vector>

#include "capture/capture_properties.hpp"
#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_common_controller.h"
#include "qor_kit/poll.hpp"
#include "qor_kit/port_table.hpp"
#include "qor_lvds_grabber_dma.h"
#include "qor_lvds_grabber_generations.h"
#include "qor_pcie_dma.h"

namespace qor::lvds {

// A port's DMA capture, from its configuration to its reset.
struct DmaCapture {
  uint32_t channel = 0;
  uint32_t frameOffset = 0;
  uint32_t frameSize = 0;
  uint32_t timeStampOffset = 0;
  uint32_t value14 = 0;
  uint32_t bufferSize = 0;
  uint32_t bufferCount = 0;
  uint32_t writeLimit = 0;
  uint32_t lastIndex = 0;  // the buffer read last; bufferCount before the first
  std::vector<uint64_t> addresses;
};

}  // namespace qor::lvds

// Every configured port's DMA capture; dropped when the port closes (the core resets the channel then).
extern "C" QOR_API qor::kit::PortTable<qor::lvds::DmaCapture> Qor_Lvds_FrameGrabber_PcieDma_Info;
qor::kit::PortTable<qor::lvds::DmaCapture> Qor_Lvds_FrameGrabber_PcieDma_Info;

namespace {

using namespace qor;
using namespace qor::lvds;

constexpr uint32_t kFrameWaitMs = 1000;
constexpr uint32_t kNotInitialised = QOR_ERR_API_NOT_INITIALIZED;
// API capture property ids of the DMA capture.
enum DmaProperty : uint8_t {
  kDmaChannelProperty = 7,
  kBufferSizeProperty = 8,
  kDmaOnProperty = 9,
  kDmaModeProperty = 10,
  kFrameOffsetProperty = 11,
  kFrameSizeProperty = 12,
  kTimeStampOffsetProperty = 13,
  kValue14Property = 14,
};
constexpr uint8_t kDmaMode = 2;
// The firmware's settings of the channel: its kind of transfer, then the interface and the LVDS channel.
constexpr uint32_t kChannelKind = 2;

uint32_t setProperty(const kit::Call& call, uint8_t id, uint8_t value) {
  return setApiCaptureProperty(call, channelOf(call.port()), id, sizeof value, &value);
}

uint32_t getProperty(const kit::Call& call, uint8_t id, uint32_t* value) {
  uint16_t length = sizeof *value;
  uint32_t read = 0;
  if (uint32_t code = getApiCaptureProperty(call, channelOf(call.port()), id, &length, &read)) return code;
  *value = read;
  return 0;
}

uint32_t checkConfig(const kit::Call& call, const Qor_Lvds_FrameGrabber_PcieDma_Config_t* config,
                     Qor_Lvds_FrameGrabber_PcieDma_Result_t* result, const uint64_t* addresses) {
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = checkFlags(call, config->flags, QOR_LVDS_DMA_DEFAULTS)) return code;
  if (uint32_t code = call.checkReserved(config->reserved)) return code;
  if ((config->flags & QOR_LVDS_DMA_DEFAULTS) != 0) {
    if (addresses != nullptr) {
      return call.fail(kLvds.code(kInvalidParameter), "'bufferAddresses' needs to be NULL when using default values");
    }
  } else if (config->bufferCount < 2) {
    // One buffer could never be both written and read: every capture would wait in vain.
    return call.fail(kLvds.code(kInvalidParameter), "'bufferCount' (%u) must be at least 2", config->bufferCount);
  }
  return 0;
}

// The firmware's frame geometry, read and checked against its buffers.
uint32_t readGeometry(const kit::Call& call, DmaCapture& capture) {
  const std::pair<uint8_t, uint32_t*> reads[] = {{kFrameOffsetProperty, &capture.frameOffset},
                                                 {kFrameSizeProperty, &capture.frameSize},
                                                 {kTimeStampOffsetProperty, &capture.timeStampOffset},
                                                 {kValue14Property, &capture.value14},
                                                 {kBufferSizeProperty, &capture.bufferSize}};
  for (const auto& [id, target] : reads) {
    if (uint32_t code = getProperty(call, id, target)) return code;
  }
  if (capture.frameSize == 0 || uint64_t{capture.frameOffset} + capture.frameSize > capture.bufferSize ||
      uint64_t{capture.timeStampOffset} + sizeof(uint64_t) > capture.bufferSize) {
    return call.fail(kLvds.code(kInitializationFailed),
                     "frame (%u bytes at %u, time stamp at %u) beyond the DMA buffer of %u bytes", capture.frameSize,
                     capture.frameOffset, capture.timeStampOffset, capture.bufferSize);
  }
  return 0;
}

// The core's channel, enabled, and the capture started on it; a failure resets the channel.
uint32_t startChannel(const kit::Call& call, DmaCapture& capture, uint8_t interfaceIndex) {
  Qor_PcieDma_ChannelConfig_t channel{};
  channel.channel = static_cast<uint8_t>(capture.channel);
  channel.settings[0] = kChannelKind;
  channel.settings[1] = 0;
  channel.settings[2] = interfaceIndex;
  channel.settings[3] = channelOf(call.port());
  channel.bufferCount = capture.bufferCount;
  channel.bufferSize = capture.bufferSize;
  if (uint32_t code = Qor_PcieDma_Channel_Config_Dwth(call.port(), &channel, capture.addresses.data())) return code;
  uint32_t code = Qor_PcieDma_Channel_Enable(call.port());
  if (code == 0) code = Qor_Lvds_FrameGrabber_InitCapturing(call.port());
  if (code == 0) code = Qor_Lvds_FrameGrabber_StartCapturing(call.port());
  if (code != 0) Qor_PcieDma_Channel_Reset(call.port());
  return code;
}

uint32_t configure(const kit::Call& call, const Qor_Lvds_FrameGrabber_PcieDma_Config_t& config,
                   Qor_Lvds_FrameGrabber_PcieDma_Result_t* result, uint64_t* addresses) {
  Qor_Common_InterfaceInfo_t info{};
  if (uint32_t code = Qor_Common_GetInterfaceInfo(call.port(), &info)) return code;
  if (uint32_t code = Qor_Lvds_FrameGrabber_PcieDma_Reset(call.port())) return code;
  const bool defaults = (config.flags & QOR_LVDS_DMA_DEFAULTS) != 0;
  DmaCapture capture;
  capture.channel = defaults ? QOR_LVDS_DMA_DEFAULT_CHANNEL : config.dmaChannel;
  capture.bufferCount = defaults ? QOR_LVDS_DMA_DEFAULT_BUFFERS : config.bufferCount;
  capture.addresses.resize(capture.bufferCount);
  capture.lastIndex = capture.bufferCount;
  const std::pair<uint8_t, uint8_t> writes[] = {
      {kDmaChannelProperty, static_cast<uint8_t>(capture.channel)}, {kDmaOnProperty, 1}, {kDmaModeProperty, kDmaMode}};
  uint32_t code = 0;
  for (const auto& [id, value] : writes) {
    if ((code = setProperty(call, id, value)) != 0) break;
  }
  if (code == 0) code = readGeometry(call, capture);
  if (code == 0) code = startChannel(call, capture, info.index);
  if (code != 0) {
    // The firmware is left writing to no ring: the channel's DMA goes off again, whatever that answers.
    setProperty(call, kDmaOnProperty, 0);
    return code;
  }
  *result = {0, capture.frameOffset, capture.frameSize, capture.timeStampOffset, capture.value14, capture.bufferSize};
  if (addresses != nullptr)
    std::memcpy(addresses, capture.addresses.data(), capture.addresses.size() * sizeof(uint64_t));
  if ((code = Qor_Lvds_FrameGrabber_PcieDma_Info.withState(
           call.port(), [&capture](DmaCapture& stored) { stored = std::move(capture); })) != 0) {
    return code;
  }
  return Qor_Lvds_FrameGrabber_Dma_Enable(call.port());
}

uint32_t writePosition(const kit::Call& call, uint32_t count, uint32_t* position) {
  if (uint32_t code = Qor_PcieDma_Channel_WritePosition_Get(call.port(), position)) return code;
  if (*position >= count) {
    return call.fail(kLvds.code(kFrameError), "write position %u beyond the ring of %u buffers", *position, count);
  }
  return 0;
}

uint32_t setLimit(const kit::Call& call, DmaCapture& capture, uint32_t index) {
  if (uint32_t code = Qor_PcieDma_Channel_WriteLimit_Set(call.port(), index)) return code;
  capture.writeLimit = index;
  return 0;
}

// The buffer the firmware completed last: at once when one was completed since the last read, else the next to come.
uint32_t newestBuffer(const kit::Call& call, DmaCapture& capture, uint32_t* index) {
  const uint32_t count = capture.bufferCount;
  uint32_t start = 0;
  if (uint32_t code = writePosition(call, count, &start)) return code;
  bool wait = false;
  if (capture.writeLimit == start) {
    // The firmware waits at the limit: it is moved on to let the next buffer be written.
    if (uint32_t code = setLimit(call, capture, (start + count - 1) % count)) return code;
    wait = true;
  } else {
    wait = start == (capture.lastIndex + 1) % count;
  }
  uint32_t position = start;
  if (wait) {
    const auto outcome = kit::pollUntil(kFrameWaitMs, 1, [&]() -> std::optional<uint32_t> {
      if (uint32_t code = writePosition(call, count, &position)) return code;
      return position != start ? std::optional<uint32_t>(0) : std::nullopt;
    });
    if (!outcome) return call.fail(kLvds.code(kTimeout), "no frame data present");
    if (*outcome != 0) return *outcome;
  }
  *index = (position + count - 1) % count;
  return 0;
}

uint32_t captureFromRing(const kit::Call& call, DmaCapture& capture, uint32_t flags, uint64_t* timeStamp,
                         uint8_t* buffer, uint32_t* length) {
  uint32_t index = 0;
  if (uint32_t code = newestBuffer(call, capture, &index)) return code;
  if (uint32_t code = setLimit(call, capture, index)) return code;
  if (capture.frameSize > *length) {
    return call.fail(kLvds.code(kResponseBufferUndersized), "frame data (%u bytes) > buffer size (%u bytes)",
                     capture.frameSize, *length);
  }
  const auto* slot = reinterpret_cast<const uint8_t*>(capture.addresses[index]);
  std::memcpy(buffer, slot + capture.frameOffset, capture.frameSize);
  *length = capture.frameSize;
  if (timeStamp != nullptr) {
    *timeStamp = 0;
    if ((flags & 1) != 0) std::memcpy(timeStamp, slot + capture.timeStampOffset, sizeof *timeStamp);
  }
  capture.lastIndex = index;
  return 0;
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_FrameGrabber_PcieDma_Config(uint32_t port, const Qor_Lvds_FrameGrabber_PcieDma_Config_t* config,
                                              Qor_Lvds_FrameGrabber_PcieDma_Result_t* result, uint64_t* addresses) {
  return onLvds(port, [=](const kit::Call& call) {
    if (uint32_t code = checkConfig(call, config, result, addresses)) return code;
    result->zero = 0;
    return configure(call, *config, result, addresses);
  });
}

uint32_t Qor_Lvds_FrameGrabber_PcieDma_CaptureToBuffer(uint32_t port, uint32_t flags, uint64_t* timeStamp,
                                                       uint8_t* buffer, uint32_t* length) {
  return onLvds(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(length, "length")) return code;
    if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
    // The ring is read without the table's lock: a wait for a frame holds up no other port.
    std::optional<DmaCapture> capture;
    Qor_Lvds_FrameGrabber_PcieDma_Info.ifState(port, [&](DmaCapture& stored) { capture = stored; });
    if (!capture) return call.fail(kLvds.code(kNotInitialized), "PCIe DMA functionality not initialized");
    const uint32_t code = captureFromRing(call, *capture, flags, timeStamp, buffer, length);
    Qor_Lvds_FrameGrabber_PcieDma_Info.ifState(port, [&](DmaCapture& stored) {
      stored.writeLimit = capture->writeLimit;
      stored.lastIndex = capture->lastIndex;
    });
    return code;
  });
}

uint32_t Qor_Lvds_FrameGrabber_PcieDma_Reset(uint32_t port) {
  return onLvds(port, [](const kit::Call& call) {
    if (uint32_t code = Qor_Lvds_FrameGrabber_StopCapturing(call.port())) return code;
    if (uint32_t code = Qor_Lvds_FrameGrabber_DeInitCapturing(call.port())) return code;
    for (uint32_t (*step)(uint32_t) : {Qor_PcieDma_Channel_Disable, Qor_PcieDma_Channel_Reset}) {
      const uint32_t code = step(call.port());
      if (code != 0 && code != kNotInitialised) return code;
    }
    if (uint32_t code = setProperty(call, kDmaOnProperty, 0)) return code;
    if (Qor_Lvds_FrameGrabber_PcieDma_Info.hasState(call.port())) {
      Qor_Lvds_FrameGrabber_PcieDma_Info.erase(call.port());
      Qor_Lvds_FrameGrabber_Dma_Disable(call.port());
    }
    return 0u;
  });
}

void Qor_Lvds_FrameGrabber_PcieDma_DeleteAllInfo(void) {
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) {
    if (!Qor_Lvds_FrameGrabber_PcieDma_Info.hasState(port)) continue;
    Qor_Lvds_FrameGrabber_PcieDma_Reset(port);
    Qor_Lvds_FrameGrabber_PcieDma_Info.erase(port);
  }
}

uint32_t Qor_Lvds_FrameGrabber_PcieDma_WriteLimit_Set(uint32_t port, uint32_t index) {
  return onLvds(port, [=](const kit::Call& call) { return Qor_PcieDma_Channel_WriteLimit_Set(call.port(), index); });
}

uint32_t Qor_Lvds_FrameGrabber_PcieDma_WritePosition_Get(uint32_t port, uint32_t* index) {
  return onLvds(port, [=](const kit::Call& call) { return Qor_PcieDma_Channel_WritePosition_Get(call.port(), index); });
}

}  // extern "C"
