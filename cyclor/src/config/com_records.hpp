// The COM module's configuration records (module 0), one rule each, and the operation that checks, packs and sends
// a caller's record by its rule.
#pragma once

#include <cstdint>
#include <span>

#include "config/record_fields.hpp"
#include "qor_kit/call.hpp"

namespace qor::cyclor {

enum class ComRecord : uint8_t {
  TxPduConfig,
  RxPduConfig,
  PduGroupConfig,
  TxModeTrue,
  TxModeFalse,
  PduCounter,
  TxPduSignal,
  SignalConfig,
  TxPduSignalMapping,
  RxPduSignal,
  PduGatewayMapping,
  SignalGatewayMapping,
  ChecksumConfig,
  RxPduSignalMapping,
  PduCounterIncrement,
  ChecksumError,
  TransmitError,
  ChecksumIncludedBytes,
  RampConfig,
  SignalGroupTxPduConfig,
  SignalGroupTxPduMapping,
  SignalGroupRxPduConfig,
  SignalGroupRxPduMapping,
  ChecksumWrapper,
  SignalFilterConfig,
};

const RecordRule& comRule(ComRecord record);
// Every rule, in the order of ComRecord.
std::span<const RecordRule> comRules();

// Interface check, the caller's record checked and packed by the rule, and sent where the rule says.
uint32_t configure(uint32_t port, const RecordRule& rule, const void* record);
// Interface check and a record of one u32 (the maximum numbers), sent to the module under id.
uint32_t configureNumber(uint32_t port, uint8_t module, uint8_t id, uint32_t number);

}  // namespace qor::cyclor
