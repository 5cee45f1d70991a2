// What every port has, below its features: its identity, where the daemon serves it, its last error, the events
// its callers wait on and its application queues. The assembled port (port_context.hpp) holds it with the features'
// state; the features reach it through portState().
#pragma once

#include <atomic>
#include <cstdint>

#include "ports/application_queues.hpp"
#include "ports/port_event_set.hpp"
#include "qor_client_state.h"
#include "qor_shared/scoped_lock.hpp"

namespace qor::client {

struct PortState {
  // identity
  Qor_InterfaceInfo_t descriptor{};  // as given to the open; property 8 overwrites its host type
  uint32_t interfaceHost = 0;
  uint32_t interfaceType = 0;
  uint32_t realHostInterfaceType = QOR_HOST_INTERFACE_TYPE_UNKNOWN;
  uint32_t hostCommunicationType = 0;
  uint32_t deviceIdentifier = 0;
  uint32_t clientPortId = 0;
  uint32_t maxParameterLength = 0;
  std::atomic<uint32_t> responseTimeoutMs{0};
  uint32_t queueMessageSize = 0;
  uint32_t minMonitorBufferSize = 0;

  // where the daemon serves the port
  uint32_t portHandle = QOR_NO_PORT;
  uint32_t processId = 0;
  uint8_t applicationIndex = 0;
  uint8_t portIndex = 0;
  uint8_t module = 0;
  Qor_PortInfo_t* entry = nullptr;

  // Recursive, like every section of the port: the identity's setters, the expected response, the callback list,
  // the port flags and the last error.
  qor::CriticalSection general;

  // last error of the port
  uint32_t lastErrorCode = 0;
  char lastErrorText[QOR_ERROR_TEXT_SIZE] = {};

  PortEvents events;
  ApplicationQueues queues;
};

// The open port's state; the entry is in use.
PortState& portState(Qor_PortInfo_t& entry);

}  // namespace qor::client
