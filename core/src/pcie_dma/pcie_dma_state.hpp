// A port's device-to-host DMA channel, under the channel's section: none until a configuration.
#pragma once

#include <cstdint>
#include <memory>

#include "qor_client_state.h"
#include "qor_shared/scoped_lock.hpp"

namespace qor::client {

struct DmaChannel;  // pcie_dma.hpp
// Made and freed by the library alone: the port's state is also made where DmaChannel is unknown.
using DmaChannelPtr = std::unique_ptr<DmaChannel, void (*)(DmaChannel*)>;

struct PcieDma {
  qor::CriticalSection section;
  DmaChannelPtr channel{nullptr, nullptr};
};

// The DMA channel of the open port behind the entry.
PcieDma& pcieDmaState(Qor_PortInfo_t& entry);

}  // namespace qor::client
