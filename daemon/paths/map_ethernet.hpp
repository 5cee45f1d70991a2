// The access path of Ethernet-attached devices: discovery by UDP broadcast, firmware frames over one TCP
// connection per port.
#pragma once

#include <cstdint>
#include <memory>

#include "access_path.hpp"
#include "qor_network_adapters.h"

namespace qor::daemon {

std::unique_ptr<AccessPath> makeEthernetPath();

// The answer of one device to the discovery request (text, ended by a NUL, from sender), as the 0x17 reply lists
// it; false for text that is no such answer.
bool parseDiscoveryAnswer(const char* text, uint32_t sender, EthernetDeviceRecord& record);

}  // namespace qor::daemon
