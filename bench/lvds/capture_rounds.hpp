// The rounds of the frame capture benchmarks: one full-HD frame of 24 bits per pixel (6,220,800 bytes) from an
// emulated firmware-command grabber into the caller's buffer, by each of the grabber's paths, and the floor of each:
// the same bytes over the same hops with nothing of the library between them.
//
//   chunked   product: Qor_Lvds_FrameGrabber_CaptureToBuffer2 with the read-out in chunks (a capture, one progress
//             poll, then 191 chunk exchanges of at most 32,740 bytes, each copied into the caller's buffer);
//             floor: the same exchanges through the core's Qor_CommandWithResponseEx, each answer left where the
//             core puts it.
//   pushed    product: the same call with the read-out pushed (a capture, a poll, the push request; the firmware sends
//             the frame as unsolicited chunks, which the core collects; the library copies it out);
//             floor: the same three exchanges and the pushed frame taken from the core's buffer and given back.
//   DMA       product: the firmware writes the frame into the next buffer of the ring, then the same call takes it
//             (write position, write limit, copy); floor: the same write, the position read with the core's channel
//             function and the frame copied. The floor leaves the limit where the product set it, so the firmware
//             fills the ring meanwhile: a block of floor rounds stays below the ring's buffers less two.
// Each round checks its frame's length and bytes at a few places (the frame's number is the grabber's count of
// captures); a wrong frame fails the round.
#pragma once

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "alternating_blocks.hpp"
#include "bench_support.hpp"
#include "lvds_settings_records.hpp"
#include "qor_api.h"
#include "qor_emulator/lvds/lvds_grabber_firmware.hpp"
#include "qor_lvds.h"
#include "qor_pcie_dma.h"

namespace qor::bench::lvds {

inline constexpr uint32_t kFrameBytes = 1920 * 1080 * 3;

class CaptureRounds {
 public:
  CaptureRounds(uint32_t port, emulator::LvdsGrabberFirmware& firmware)
      : port_(port), firmware_(firmware), buffer_(kFrameBytes), answer_(QOR_RESPONSE_CAPACITY) {
    firmware_.setFrameSize(kFrameBytes);
  }

  // The read-out of the port: pushed by the firmware or in chunks; false when the grabber refuses.
  bool setPushed(bool pushed) { return Qor_InterfaceConfig_Lvds_FrameGrabber2_SetMode(port_, pushed ? 1 : 0) == 0; }

  bool product() {
    uint32_t length = kFrameBytes;
    const uint32_t flags = 0;
    if (Qor_Lvds_FrameGrabber_CaptureToBuffer2(port_, &flags, nullptr, buffer_.data(), &length) != 0) return false;
    return isFrame(buffer_.data(), length);
  }

  bool chunkedFloor() {
    if (!capture(false)) return false;
    uint32_t received = 0;
    for (;;) {
      const uint8_t next[4] = {11, 0, 0, 0};
      uint32_t size = static_cast<uint32_t>(answer_.size());
      if (Qor_CommandWithResponseEx(port_, 0, lvds_settings::kCaptureCommand, 1, next, sizeof next, answer_.data(),
                                    &size) != 0) {
        return false;
      }
      LvdsFrameChunk chunk;
      if (size < sizeof chunk) return false;
      std::memcpy(&chunk, answer_.data(), sizeof chunk);
      received += chunk.chunkLength;
      if (chunk.chunkLength == 0 || received >= chunk.totalSize) return received == kFrameBytes;
    }
  }

  bool pushedFloor() {
    if (Qor_Lvds_ResetResponseEvent(port_) != 0 || !capture(true)) return false;
    uint8_t* frame = nullptr;
    uint32_t length = 0;
    if (Qor_Lvds_GetFrameData(port_, &frame, &length) != 0) return false;
    const bool whole = isFrame(frame, length);
    return Qor_Lvds_ReleaseFrameData(port_) == 0 && whole;
  }

  // ---- DMA: the ring's buffers as the configuration gave them ----
  bool configureDma(uint32_t buffers) {
    Qor_Lvds_FrameGrabber_PcieDma_Config_t config{0, 3, {}, buffers};
    addresses_.resize(buffers);
    return Qor_Lvds_FrameGrabber_PcieDma_Config(port_, &config, &geometry_, addresses_.data()) == 0;
  }

  // The ring starts empty: its first frame comes while the first capture waits. Then each round's frame is written
  // before it is taken, and the ring never fills.
  bool firstDmaFrame() {
    std::thread firmware([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      firmware_.writeDmaFrames(1);
    });
    const bool first = product();
    firmware.join();
    return first;
  }

  bool dmaProduct() { return firmware_.writeDmaFrames(1) == 1 && product(); }

  bool dmaFloor() {
    if (firmware_.writeDmaFrames(1) != 1) return false;
    uint32_t position = 0;
    if (Qor_PcieDma_Channel_WritePosition_Get(port_, &position) != 0 || position >= addresses_.size()) return false;
    const uint32_t newest = (position + static_cast<uint32_t>(addresses_.size()) - 1) % addresses_.size();
    std::memcpy(buffer_.data(), reinterpret_cast<const uint8_t*>(addresses_[newest]) + geometry_.frameOffset,
                geometry_.frameSize);
    return isFrame(buffer_.data(), geometry_.frameSize);
  }

 private:
  // The capture as the library asks it: one frame, its progress, and (pushed) the frame sent to the host.
  bool capture(bool push) {
    const uint8_t records[3][8] = {{12, 0, 0, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 0, 0, 0, 0}, {13, 0, 0, 0, 0, 0, 0, 0}};
    for (int i = 0; i < (push ? 3 : 2); ++i) {
      uint32_t size = static_cast<uint32_t>(answer_.size());
      if (Qor_CommandWithResponseEx(port_, 0, lvds_settings::kCaptureCommand, 1, records[i], 8, answer_.data(),
                                    &size) != 0) {
        return false;
      }
    }
    return true;
  }

  // The newest frame's bytes at its start, middle and end.
  bool isFrame(const uint8_t* data, uint32_t length) const {
    if (length != kFrameBytes) return false;
    const uint32_t number = firmware_.framesCaptured();
    for (uint32_t at : {0u, kFrameBytes / 2 + 1, kFrameBytes - 1}) {
      if (data[at] != static_cast<uint8_t>(at * 7 + (at >> 8) + number * 29)) return false;
    }
    return true;
  }

  const uint32_t port_;
  emulator::LvdsGrabberFirmware& firmware_;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> answer_;
  std::vector<uint64_t> addresses_;
  Qor_Lvds_FrameGrabber_PcieDma_Result_t geometry_{};
};

// The emulated grabber builds each frame and its chunks afresh in this process: the memory of one frame is kept for
// the next (as a device has its memory), so that neither side pays the heap's page faults anew each frame.
// A frame's buffers stay below the largest mapping threshold the allocator takes (32 MB).
inline void keepFrameMemory() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

inline void printPath(const char* path, const BlockFigures& figures) {
  std::printf(
      "  %-8s\n    floor %7.1f frames/s  product %7.1f frames/s  product/floor %5.2f (%4.2f to %4.2f)   processor "
      "per frame: floor %6.2f ms, product %6.2f ms   failures %llu\n",
      path, figures.floorRate.median, figures.productRate.median, figures.ratio.median, figures.ratio.low,
      figures.ratio.high, figures.floorCpuMs, figures.productCpuMs, static_cast<unsigned long long>(figures.failures));
}

// The grabber's DMA frame geometry in each ring buffer: the image at 64, its time stamp at 8.
inline void setDmaGeometry(emulator::LvdsGrabberFirmware& firmware) {
  const auto word = [](uint32_t value) {
    return emulator::Bytes{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  };
  firmware.setCaptureProperty(33, word(64 + kFrameBytes));
  firmware.setCaptureProperty(36, word(64));
  firmware.setCaptureProperty(37, word(kFrameBytes));
  firmware.setCaptureProperty(38, word(8));
  firmware.setCaptureProperty(39, word(0));
}

}  // namespace qor::bench::lvds
