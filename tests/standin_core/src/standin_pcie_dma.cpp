// The stand-in core's PCIe DMA channels: a port attached through PCIe has one ring of buffers in this process, which a
// firmware model fills through StandinCore::dmaRing.
#include <cstdarg>
#include <cstring>

#include "qor_api.h"
#include "qor_pcie_dma.h"
#include "standin_ports.hpp"

namespace qor::test::standin {

namespace {
constexpr uint32_t kAlignment = 16;
// Rounds up to the next multiple of 16: a size of 100 gives (100+15)/16*16 = 112, 112 stays 112,
// and 0 stays 0.
uint32_t rounded(uint32_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }
}  // namespace

// Each buffer occupies stride_ bytes, so every buffer's start is 16-byte aligned relative to the
// block. The bytes between size_ and stride_ are padding that write never reaches.
DmaRing::DmaRing(uint32_t count, uint32_t size)
    : count_(count),
      size_(size),
      stride_(rounded(size)),
      memory_(std::make_unique<uint8_t[]>(static_cast<size_t>(count) * rounded(size))) {}

bool DmaRing::write(uint32_t index, uint32_t offset, std::span<const uint8_t> bytes) {
  // The sum is formed in 64 bits so that a large offset cannot wrap past the check. For example,
  // with size_ 100, an offset of 90 plus 20 bytes gives 110 and is refused.
  if (index >= count_ || uint64_t{offset} + bytes.size() > size_) return false;
  if (!bytes.empty()) std::memcpy(memory_.get() + size_t{index} * stride_ + offset, bytes.data(), bytes.size());
  return true;
}

// Gives the buffer's in-process address as a number; these are the addresses the channel
// configuration hands back to the caller.
uint64_t DmaRing::address(uint32_t index) const {
  return reinterpret_cast<uint64_t>(memory_.get() + size_t{index} * stride_);
}

}  // namespace qor::test::standin

using namespace qor;
using namespace qor::test;
using namespace qor::test::standin;

namespace {

// The port's channel, or the core's code: a port without a channel gives noChannel.
uint32_t withChannel(uint32_t port, uint32_t noChannel, const std::function<uint32_t(DmaRing&)>& fn) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  // The function runs with the port's lock held, so it must not call anything that takes
  // state->mutex again.
  std::unique_lock lock(state->mutex);
  if (!state->dma) {
    // The lock is released before record, which itself takes state->mutex; keeping it would block
    // this thread on its own lock.
    lock.unlock();
    // A noChannel of 0 makes a missing ring count as success without recording anything.
    return noChannel == 0 ? 0 : record(port, noChannel, "PCIe DMA not initialized");
  }
  return fn(*state->dma);
}

}  // namespace

extern "C" {

// An unknown port simply gives false and records no failure.
bool Qor_PcieDma_IsAvailable(uint32_t port) {
  const auto state = find(port);
  return state && state->plugged.pcie;
}

uint32_t Qor_PcieDma_Channel_Config_Dwth(uint32_t port, const Qor_PcieDma_ChannelConfig_t* config,
                                         uint64_t* addresses) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  // The checks run in a fixed order (pointers, flags, reserved bytes, PCIe attachment, counts), so
  // the first failing one decides the reported code. The addresses array must hold bufferCount
  // entries.
  if (config == nullptr || addresses == nullptr) return record(port, QOR_ERR_API_INVALID_PARAMETER, "NULL pointer");
  if (config->flags != 0) return record(port, QOR_ERR_API_UNKNOWN_FLAG, "");
  if (config->reserved[0] | config->reserved[1] | config->reserved[2]) {
    return record(port, QOR_ERR_API_INVALID_PARAMETER, "reserved bytes have to be zero");
  }
  if (!state->plugged.pcie) {
    return record(port, QOR_ERR_API_OPERATION_NOT_ALLOWED, "you need to to be connected via PCIe to use DMA");
  }
  if (config->bufferCount == 0 || config->bufferSize == 0) {
    return record(port, QOR_ERR_API_INVALID_PARAMETER, "no buffers");
  }
  // The addresses are filled in before the ring is installed. Installing replaces and frees any
  // earlier ring of the port, which makes the earlier addresses invalid.
  auto ring = std::make_unique<DmaRing>(config->bufferCount, config->bufferSize);
  for (uint32_t index = 0; index < config->bufferCount; ++index) addresses[index] = ring->address(index);
  std::lock_guard lock(state->mutex);
  state->dma = std::move(ring);
  return 0;
}

uint32_t Qor_PcieDma_Channel_Enable(uint32_t port) {
  return withChannel(port, QOR_ERR_API_NOT_INITIALIZED, [](DmaRing& ring) { return (ring.enabled = true, 0u); });
}

uint32_t Qor_PcieDma_Channel_Disable(uint32_t port) {
  // Disabling a port that has no ring succeeds quietly because noChannel is 0, whereas Enable
  // reports not-initialized.
  return withChannel(port, 0, [](DmaRing& ring) { return (ring.enabled = false, 0u); });
}

uint32_t Qor_PcieDma_Channel_Reset(uint32_t port) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  // dropped is declared before the guard, so it is destroyed after the lock is released and the
  // ring's memory is freed outside the lock. A port without a ring still succeeds.
  std::unique_ptr<DmaRing> dropped;
  std::lock_guard lock(state->mutex);
  dropped = std::move(state->dma);
  return 0;
}

uint32_t Qor_PcieDma_Channel_WriteLimit_Set(uint32_t port, uint32_t limit) {
  return withChannel(port, QOR_ERR_API_NOT_INITIALIZED, [limit](DmaRing& ring) {
    ring.setWriteLimit(limit);
    return 0u;
  });
}

uint32_t Qor_PcieDma_Channel_WritePosition_Get(uint32_t port, uint32_t* position) {
  return withChannel(port, QOR_ERR_API_NOT_INITIALIZED, [position](DmaRing& ring) {
    // A null position pointer is ignored and the call still succeeds.
    if (position != nullptr) *position = ring.writePosition();
    return 0u;
  });
}

}  // extern "C"
