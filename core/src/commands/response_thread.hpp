// The per-port receiver of everything the daemon sends to the application.
#pragma once

#include <cstdint>

#include "qor_client_state.h"

// Thread body; the argument is the port's entry. The open runs it on a parked library thread or a new one.
void* Qor_Client_ResponseThread(void* argument);

namespace qor::client {

// Waits until the port's response thread runs, at most milliseconds; false when it did not in that time.
bool awaitResponseThread(Qor_PortInfo_t& entry, uint32_t milliseconds);

}  // namespace qor::client
