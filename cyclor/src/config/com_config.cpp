// The COM configuration operations: each sends its record by its rule (com_records.cpp).
#include "config/com_records.hpp"
#include "cyclor_library.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Sends one COM maximum number under the given id; the ids used below (0, 1, 4 and 10) differ from
// every COM record id in kRules. Any exception becomes the result of kCyclor.failedCall(port), so
// none leaves the C entry points.
uint32_t maxNumber(uint32_t port, uint8_t id, uint32_t number) try {
  return configureNumber(port, Cyclor_Module_Com, id, number);
} catch (...) {
  return kCyclor.failedCall(port);
}

// Looks up the rule by its ComRecord and hands it to configure, which checks the interface and the
// pointer, packs the record and sends it; exceptions are turned into failedCall as in maxNumber.
uint32_t com(uint32_t port, ComRecord which, const void* record) try {
  return configure(port, comRule(which), record);
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // namespace

extern "C" {

// Each maximum number goes out as a single u32 record with no range check here, so any value, zero
// included, is sent as given.
uint32_t Qor_Cyclor_Com_TxPdu_MaxNumber(uint32_t port, uint32_t number) { return maxNumber(port, 0, number); }
uint32_t Qor_Cyclor_Com_RxPdu_MaxNumber(uint32_t port, uint32_t number) { return maxNumber(port, 1, number); }
uint32_t Qor_Cyclor_Com_PduGroup_MaxNumber(uint32_t port, uint32_t number) { return maxNumber(port, 4, number); }
uint32_t Qor_Cyclor_Com_Signal_MaxNumber(uint32_t port, uint32_t number) { return maxNumber(port, 10, number); }

// The record type must be the one the rule was built with (configRule<Api>), because the rule's
// offsets are checked against that type's size at compile time.
uint32_t Qor_Cyclor_Com_TxPdu_Config(uint32_t port, const Qor_Cyclor_Com_TxPdu_Config_t* r) {
  return com(port, ComRecord::TxPduConfig, r);
}
uint32_t Qor_Cyclor_Com_RxPdu_Config(uint32_t port, const Qor_Cyclor_Com_RxPdu_Config_t* r) {
  return com(port, ComRecord::RxPduConfig, r);
}
uint32_t Qor_Cyclor_Com_PduGroup_Config(uint32_t port, const Qor_Cyclor_Com_PduGroup_Config_t* r) {
  return com(port, ComRecord::PduGroupConfig, r);
}
// True and False share one record type and one field list; only the rule id differs, 6 against 7.
uint32_t Qor_Cyclor_Com_TxPdu_TxMode_True(uint32_t port, const Qor_Cyclor_Com_TxPdu_TxMode_t* r) {
  return com(port, ComRecord::TxModeTrue, r);
}
uint32_t Qor_Cyclor_Com_TxPdu_TxMode_False(uint32_t port, const Qor_Cyclor_Com_TxPdu_TxMode_t* r) {
  return com(port, ComRecord::TxModeFalse, r);
}
uint32_t Qor_Cyclor_Com_TxPdu_PduCounter(uint32_t port, const Qor_Cyclor_Com_TxPdu_PduCounter_t* r) {
  return com(port, ComRecord::PduCounter, r);
}
uint32_t Qor_Cyclor_Com_TxPdu_Signal(uint32_t port, const Qor_Cyclor_Com_TxPdu_Signal_t* r) {
  return com(port, ComRecord::TxPduSignal, r);
}
uint32_t Qor_Cyclor_Com_Signal_Config(uint32_t port, const Qor_Cyclor_Com_Signal_Config_t* r) {
  return com(port, ComRecord::SignalConfig, r);
}
// Tx and Rx mappings share one record type and one field list and are told apart only by rule id,
// 12 against 17.
uint32_t Qor_Cyclor_Com_Signal_TxPduSignal_Mapping(uint32_t port, const Qor_Cyclor_Com_Signal_PduSignal_Mapping_t* r) {
  return com(port, ComRecord::TxPduSignalMapping, r);
}
uint32_t Qor_Cyclor_Com_Signal_RxPduSignal_Mapping(uint32_t port, const Qor_Cyclor_Com_Signal_PduSignal_Mapping_t* r) {
  return com(port, ComRecord::RxPduSignalMapping, r);
}
uint32_t Qor_Cyclor_Com_RxPdu_Signal(uint32_t port, const Qor_Cyclor_Com_RxPdu_Signal_t* r) {
  return com(port, ComRecord::RxPduSignal, r);
}
uint32_t Qor_Cyclor_Com_PduGateway_Mapping_Config(uint32_t port, const Qor_Cyclor_Com_PduGateway_Mapping_Config_t* r) {
  return com(port, ComRecord::PduGatewayMapping, r);
}
uint32_t Qor_Cyclor_Com_SignalGateway_Mapping_Config(uint32_t port,
                                                     const Qor_Cyclor_Com_SignalGateway_Mapping_Config_t* r) {
  return com(port, ComRecord::SignalGatewayMapping, r);
}
// The checksum mode byte at offset 12 chooses which further fields are packed; a mode that
// kChecksumModes does not list is refused with kUnknownMode.
uint32_t Qor_Cyclor_Com_TxPdu_Checksum_Config(uint32_t port, const Qor_Cyclor_Com_TxPdu_Checksum_Config_t* r) {
  return com(port, ComRecord::ChecksumConfig, r);
}
uint32_t Qor_Cyclor_Com_TxPdu_PduCounter_Increment(uint32_t port,
                                                   const Qor_Cyclor_Com_TxPdu_PduCounter_Increment_t* r) {
  return com(port, ComRecord::PduCounterIncrement, r);
}
uint32_t Qor_Cyclor_Com_TxPdu_Checksum_Error(uint32_t port, const Qor_Cyclor_Com_TxPdu_Checksum_Error_t* r) {
  return com(port, ComRecord::ChecksumError, r);
}
uint32_t Qor_Cyclor_Com_TxPdu_Transmit_Error(uint32_t port, const Qor_Cyclor_Com_TxPdu_Transmit_Error_t* r) {
  return com(port, ComRecord::TransmitError, r);
}
uint32_t Qor_Cyclor_Com_TxPdu_Checksum_IncludedBytes(uint32_t port,
                                                     const Qor_Cyclor_Com_TxPdu_Checksum_IncludedBytes_t* r) {
  return com(port, ComRecord::ChecksumIncludedBytes, r);
}
uint32_t Qor_Cyclor_Com_TxPdu_Ramp_Config(uint32_t port, const Qor_Cyclor_Com_TxPdu_Ramp_Config_t* r) {
  return com(port, ComRecord::RampConfig, r);
}
// Wrapper type 2 adds its own parameters after the 16-byte head; types 0 and 1 add nothing beyond
// the head.
uint32_t Qor_Cyclor_Com_TxPdu_Checksum_Wrapper(uint32_t port, const Qor_Cyclor_Com_TxPdu_Checksum_Wrapper_t* r) {
  return com(port, ComRecord::ChecksumWrapper, r);
}
uint32_t Qor_Cyclor_Com_TxPdu_Signal_Filter_Config(uint32_t port,
                                                   const Qor_Cyclor_Com_TxPdu_Signal_Filter_Config_t* r) {
  return com(port, ComRecord::SignalFilterConfig, r);
}
uint32_t Qor_Cyclor_SignalGroup_TxPdu_Config(uint32_t port, const Qor_Cyclor_SignalGroup_TxPdu_Config_t* r) {
  return com(port, ComRecord::SignalGroupTxPduConfig, r);
}
// Tx and Rx group mappings share a record type but not a rule: their flag masks are 0x1 and 0x7.
uint32_t Qor_Cyclor_SignalGroup_TxPdu_Mapping(uint32_t port, const Qor_Cyclor_SignalGroup_Mapping_t* r) {
  return com(port, ComRecord::SignalGroupTxPduMapping, r);
}
uint32_t Qor_Cyclor_SignalGroup_RxPdu_Config(uint32_t port, const Qor_Cyclor_SignalGroup_RxPdu_Config_t* r) {
  return com(port, ComRecord::SignalGroupRxPduConfig, r);
}
uint32_t Qor_Cyclor_SignalGroup_RxPdu_Mapping(uint32_t port, const Qor_Cyclor_SignalGroup_Mapping_t* r) {
  return com(port, ComRecord::SignalGroupRxPduMapping, r);
}

// Checks a transfer property against the same limit of 4 and the same message as the
// transferProperty field in com_records.cpp, then copies it to the one-byte form: 3 gives 3, 5
// fails with InvalidParameter. A null out only validates, and unlike the configuration calls no
// rest-bus interface check is made.
uint32_t Qor_Cyclor_Com_Translate_TransferProperty_Api2Fw(uint32_t port, uint32_t value, uint8_t* out) try {
  const kit::Call call(kCyclor, port);
  if (value > 4) return call.fail(kit::GeneralError::InvalidParameter, "transfer property '0x%02x' is unknown", value);
  if (out != nullptr) *out = static_cast<uint8_t>(value);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
