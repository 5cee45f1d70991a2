// The configuration operations of the modules beside COM: each sends its record
// by its rule (module_records.cpp); the few that take arguments instead of a
// record build theirs here.
#include <cstring>

#include "com_records.hpp"
#include "cyclor_library.hpp"
#include "module_records.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Looks up the rule of which and hands its module and rule with the caller's record to configure;
// send makes no check of its own and turns any exception into the library's failed-call code.
uint32_t send(uint32_t port, ModuleRecord which, const void *record) try {
  const ModuleRule &rule = moduleRule(which);
  return configure(port, rule.module, rule.rule, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

// Sends {u32 number} to the module under id after the interface check only; the number itself is
// not checked here.
uint32_t maxNumber(uint32_t port, uint8_t module, uint8_t id, uint32_t number) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  kit::RecordWriter record(4);
  record.u32(number);
  return configById(call, module, id, record.view());
} catch (...) {
  return kCyclor.failedCall(port);
}

// The router's maximum numbers per source (id 0) or target (id 1): {u8 end
// point; 3 zero bytes; u32 n}.
uint32_t routerMaxNumber(uint32_t port, uint8_t id, uint32_t endPoint, uint32_t last, const char *unknown,
                         uint32_t number) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  // endPoint is checked against last before the u8 cast, so a value such as 300 cannot wrap to 44
  // and pass.
  if (endPoint > last) return call.fail(kit::GeneralError::InvalidParameter, "%s", unknown);
  kit::RecordWriter record(8);
  // Exactly the 8 bytes reserved for the record: end point, a zero byte, a zero u16, then the
  // number.
  record.u8(static_cast<uint8_t>(endPoint)).u8(0).u16(0).u32(number);
  return configById(call, Cyclor_Module_PduRouter, id, record.view());
} catch (...) {
  return kCyclor.failedCall(port);
}

// The CAN interface's PDU records go out with the flags behind the identifiers: {u32, u32, u8, u8, u8, u8 flags, ...}.
void canIfPduHead(const uint8_t *api, uint8_t flags, kit::RecordWriter &record) {
  // The caller's flags word at 0 is skipped: its bytes 4 to 14 come first, then only the low byte
  // of the flags, which callers have already limited to bits that fit.
  record.bytes(api + 4, 8).bytes(api + 12, 3).u8(flags);
}

// The highest end points accepted: source 16 and target 15 pass, 17 and 16 are refused.
constexpr uint32_t kLastSource = 16;
constexpr uint32_t kLastTarget = 15;

}  // namespace

extern "C" {

uint32_t Qor_Cyclor_PduRouter_SourcePdu_MaxNumber(uint32_t port, uint32_t source, uint32_t number) {
  // Source maxima go under id 0, target maxima under id 1.
  return routerMaxNumber(port, 0, source, kLastSource, "source value is unknown", number);
}
uint32_t Qor_Cyclor_PduRouter_TargetPdu_MaxNumber(uint32_t port, uint32_t target, uint32_t number) {
  return routerMaxNumber(port, 1, target, kLastTarget, "target value is unknown", number);
}
uint32_t Qor_Cyclor_PduRouter_Translate_Target_Api2Fw(uint32_t port, Qor_Cyclor_PduRouter_RoutingPath_Target_t target,
                                                      Cyclor_Param_PduRouter_Target_t *out) try {
  const kit::Call call(kCyclor, port);
  // The same range as the target maximum; the value passes unchanged, and a null out only
  // validates it.
  if (target > kLastTarget) return call.fail(kit::GeneralError::InvalidParameter, "target value is unknown");
  if (out != nullptr) *out = static_cast<Cyclor_Param_PduRouter_Target_t>(target);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}
uint32_t Qor_Cyclor_PduRouter_RoutingPath_Config(uint32_t port, const void *r) {
  // The router's records go by their rules, unlike its maxima built above.
  return send(port, ModuleRecord::RoutingPath, r);
}
uint32_t Qor_Cyclor_PduRouter_RoutingError(uint32_t port, const void *r) {
  return send(port, ModuleRecord::RoutingError, r);
}

uint32_t Qor_Cyclor_PduMux_MuxedTxPdu_MaxNumber(uint32_t port, uint32_t n) {
  // The PduMux maxima use ids 0, 2, 4 and 6, each with only the interface check before the number
  // goes out.
  return maxNumber(port, Cyclor_Module_PduMux, 0, n);
}
uint32_t Qor_Cyclor_PduMux_DemuxedTxPdu_MaxNumber(uint32_t port, uint32_t n) {
  return maxNumber(port, Cyclor_Module_PduMux, 2, n);
}
uint32_t Qor_Cyclor_PduMux_MuxedRxPdu_MaxNumber(uint32_t port, uint32_t n) {
  return maxNumber(port, Cyclor_Module_PduMux, 4, n);
}
uint32_t Qor_Cyclor_PduMux_DemuxedRxPdu_MaxNumber(uint32_t port, uint32_t n) {
  return maxNumber(port, Cyclor_Module_PduMux, 6, n);
}
// The PduMux and PduMux2 records are sent by their rules with the caller's record untouched.
uint32_t Qor_Cyclor_PduMux_MuxedTxPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::MuxedTxPdu, r);
}
uint32_t Qor_Cyclor_PduMux_DemuxedTxPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::DemuxedTxPdu, r);
}
uint32_t Qor_Cyclor_PduMux_MuxedRxPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::MuxedRxPdu, r);
}
uint32_t Qor_Cyclor_PduMux_DemuxedRxPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::DemuxedRxPdu, r);
}
uint32_t Qor_Cyclor_PduMux2_ContainerTxPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::ContainerTxPdu, r);
}
uint32_t Qor_Cyclor_PduMux2_ContainedTxPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::ContainedTxPdu, r);
}
uint32_t Qor_Cyclor_PduMux2_ContainedRxPduPool_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::ContainedRxPduPool, r);
}
uint32_t Qor_Cyclor_PduMux2_ContainerRxPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::ContainerRxPdu, r);
}
uint32_t Qor_Cyclor_PduMux2_ContainedRxPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::ContainedRxPdu, r);
}

uint32_t Qor_Cyclor_CanIf_TxPdu_MaxNumber(uint32_t port, uint32_t n) {
  // Tx maxima under id 0, Rx maxima under id 1; the Tx and Rx records themselves go under ids 2
  // and 3.
  return maxNumber(port, Cyclor_Module_CanIf, 0, n);
}
uint32_t Qor_Cyclor_CanIf_RxPdu_MaxNumber(uint32_t port, uint32_t n) {
  return maxNumber(port, Cyclor_Module_CanIf, 1, n);
}
// Tx: 0:4 flags (bits 0-2); 4:8; 12:3; 15:1 message flags (bits 0, 1; sent with flag bit 1); 16:1 (sent with flag
// bit 2); 17:2 res; 19:1 res. Sent: 4:8, 12:3, the flags, the message flags, byte 16, 0, 1 byte not used.
uint32_t Qor_Cyclor_CanIf_TxPdu_Config(uint32_t port, const void *r) try {
  // Flag bit 1 makes byte 15 go out, flag bit 2 byte 16; without them each goes out as zero.
  constexpr uint32_t kMessageFlags = 0x2;
  constexpr uint32_t kByte16 = 0x4;
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(r, "record")) return code;
  const auto *api = static_cast<const uint8_t *>(r);
  uint32_t flags = 0;
  // Copied byte by byte, so the caller's record needs no particular alignment.
  memcpy(&flags, api, sizeof flags);
  // Bits 3 and up refuse: flags 0x8 is refused, flags 0x7 passes.
  if ((flags & ~0x7u) != 0) return call.fail(kCyclor.code(kUnknownFlag), "unknown command flag");
  // The message flags are checked only when they go out: with flags 0x1, byte 15 of 0xFF passes
  // and is sent as 0.
  if ((flags & kMessageFlags) != 0 && (api[15] & ~0x3u) != 0) {
    return call.fail(kCyclor.code(kUnknownFlag), "unknown message flag");
  }
  // Bytes 17 to 19 must be zero whatever the flags.
  if (api[17] != 0 || api[18] != 0 || api[19] != 0) {
    return call.fail(kit::GeneralError::InvalidParameter, "reserved bytes must be zero");
  }
  // 12 bytes of head and flags plus 4 more fill the 16.
  kit::RecordWriter record(16);
  canIfPduHead(api, static_cast<uint8_t>(flags), record);
  // Two zero bytes close the record.
  record.u8((flags & kMessageFlags) != 0 ? api[15] : 0).u8((flags & kByte16) != 0 ? api[16] : 0).u8(0).u8(0);
  return configById(call, Cyclor_Module_CanIf, 2, record.view());
} catch (...) {
  return kCyclor.failedCall(port);
}
// Rx: 0:4 flags (bits 0, 1); 4:8; 12:3; 15:1. Sent: 4:8, 12:3, the flags, byte 15, 3 bytes not used.
uint32_t Qor_Cyclor_CanIf_RxPdu_Config(uint32_t port, const void *r) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(r, "record")) return code;
  const auto *api = static_cast<const uint8_t *>(r);
  uint32_t flags = 0;
  memcpy(&flags, api, sizeof flags);
  // Only bits 0 and 1 pass; unlike Tx, byte 15 is sent whatever the flags.
  if (uint32_t code = call.checkFlags(flags, 0x3)) return code;
  kit::RecordWriter record(16);
  canIfPduHead(api, static_cast<uint8_t>(flags), record);
  // Byte 15 and three zero bytes make the record 16 bytes.
  record.u8(api[15]).zeros(3);
  return configById(call, Cyclor_Module_CanIf, 3, record.view());
} catch (...) {
  return kCyclor.failedCall(port);
}
uint32_t Qor_Cyclor_CanIf_BaudRate_Config(uint32_t port, uint8_t controller, uint32_t baudRate,
                                          const uint8_t timing[12]) try {
  // Only the first ten of the caller's twelve timing bytes go out.
  constexpr size_t kTimingBytes = 10;
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  // Zero-filled, so a null timing sends ten zero bytes.
  uint8_t sent[kTimingBytes] = {};
  if (timing != nullptr) {
    // Bytes 10 and 11 are never sent but must still be zero.
    if (timing[10] != 0 || timing[11] != 0) {
      return call.fail(kit::GeneralError::InvalidParameter, "reserved bytes have to be zero");
    }
    memcpy(sent, timing, kTimingBytes);
  }
  kit::RecordWriter record(16);
  // 4 bytes of baud rate, 10 of timing, the controller and a zero byte: 16 bytes under id 4.
  record.u32(baudRate).bytes(std::span<const uint8_t>(sent)).u8(controller).u8(0);
  return configById(call, Cyclor_Module_CanIf, 4, record.view());
} catch (...) {
  return kCyclor.failedCall(port);
}
uint32_t Qor_Cyclor_CanIf_Controller_Config(uint32_t port, const void *r) {
  // The controller and FD baud rate records go by their rules, unlike the Tx, Rx and baud rate
  // records built above.
  return send(port, ModuleRecord::CanIfController, r);
}
uint32_t Qor_Cyclor_CanIf_BaudRateFd_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::CanIfBaudRateFd, r);
}

uint32_t Qor_Cyclor_FlexRayIf_TxPdu_MaxNumber(uint32_t port, uint32_t n) {
  // The FlexRay interface's maxima go under ids 12 and 13, with only the interface check.
  return maxNumber(port, Cyclor_Module_FlexRayIf, 12, n);
}
uint32_t Qor_Cyclor_FlexRayIf_RxPdu_MaxNumber(uint32_t port, uint32_t n) {
  return maxNumber(port, Cyclor_Module_FlexRayIf, 13, n);
}
uint32_t Qor_Cyclor_FlexRayIf_Cluster_Config(uint32_t port, const void *r) {
  // Each FlexRay interface record is sent by its rule; the caller's record is not read here.
  return send(port, ModuleRecord::FlexRayCluster, r);
}
uint32_t Qor_Cyclor_FlexRayIf_Controller_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FlexRayController, r);
}
uint32_t Qor_Cyclor_FlexRayIf_Pdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FlexRayPdu, r);
}
uint32_t Qor_Cyclor_FlexRayIf_LPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FlexRayLPdu, r);
}
uint32_t Qor_Cyclor_FlexRayIf_PduInLPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FlexRayPduInLPdu, r);
}
uint32_t Qor_Cyclor_FlexRayIf_FrameTrigger_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FlexRayFrameTrigger, r);
}
uint32_t Qor_Cyclor_FlexRayIf_TxPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FlexRayTxPdu, r);
}
uint32_t Qor_Cyclor_FlexRayIf_RxPdu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FlexRayRxPdu, r);
}
uint32_t Qor_Cyclor_BroadcastTpC1_TxAdaptor(uint32_t port, const void *r) {
  // The broadcast adaptors go by their rules like the other records.
  return send(port, ModuleRecord::BroadcastTxAdaptor, r);
}
uint32_t Qor_Cyclor_BroadcastTpC1_RxAdaptor(uint32_t port, const void *r) {
  return send(port, ModuleRecord::BroadcastRxAdaptor, r);
}

uint32_t Qor_Cyclor_SoAd_RoutingGroup_Config(uint32_t port, const void *r) {
  // The socket adaptor's routing groups are sent by the rule of SoAdRoutingGroup.
  return send(port, ModuleRecord::SoAdRoutingGroup, r);
}

// The network management records of CAN, FlexRay and UDP each go by their own rule.
uint32_t Qor_Cyclor_CanNm_Autosar_Config(uint32_t port, const void *r) { return send(port, ModuleRecord::CanNmEcu, r); }
uint32_t Qor_Cyclor_FlexRayNm_Autosar_Ecu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FlexRayNmEcu, r);
}
uint32_t Qor_Cyclor_FlexRayNm_Autosar_RxPdu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FlexRayNmRxPdu, r);
}
uint32_t Qor_Cyclor_FlexRayNm_Autosar_TxPdu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FlexRayNmTxPdu, r);
}
uint32_t Qor_Cyclor_UdpNm_Autosar_Ecu_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::UdpNmEcu, r);
}
uint32_t Qor_Cyclor_UdpNm_Autosar_RxPdu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::UdpNmRxPdu, r);
}
uint32_t Qor_Cyclor_UdpNm_Autosar_TxPdu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::UdpNmTxPdu, r);
}

uint32_t Qor_Cyclor_SecOc_RxPduProcessing(uint32_t port, const void *r) {
  // Each SecOC record is sent by its own rule; none is built here.
  return send(port, ModuleRecord::SecOcRxPduProcessing, r);
}
uint32_t Qor_Cyclor_SecOc_RxSecuredPdu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::SecOcRxSecuredPdu, r);
}
uint32_t Qor_Cyclor_SecOc_RxSecuredPduCollection(uint32_t port, const void *r) {
  return send(port, ModuleRecord::SecOcRxSecuredPduCollection, r);
}
uint32_t Qor_Cyclor_SecOc_RxAuthenticPdu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::SecOcRxAuthenticPdu, r);
}
uint32_t Qor_Cyclor_SecOc_TxPduProcessing(uint32_t port, const void *r) {
  return send(port, ModuleRecord::SecOcTxPduProcessing, r);
}
uint32_t Qor_Cyclor_SecOc_TxAuthenticPdu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::SecOcTxAuthenticPdu, r);
}
uint32_t Qor_Cyclor_SecOc_TxSecuredPdu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::SecOcTxSecuredPdu, r);
}
uint32_t Qor_Cyclor_SecOc_TxSecuredPduCollection(uint32_t port, const void *r) {
  return send(port, ModuleRecord::SecOcTxSecuredPduCollection, r);
}
uint32_t Qor_Cyclor_SecOc_TxPduProcessing_Error(uint32_t port, const void *r) {
  return send(port, ModuleRecord::SecOcTxPduProcessingError, r);
}
// The crypto job and the 128-bit key go by their rules, as do the freshness values below.
uint32_t Qor_Cyclor_Csm_Job(uint32_t port, const void *r) { return send(port, ModuleRecord::CsmJob, r); }
uint32_t Qor_Cyclor_Csm_Key_128Bit(uint32_t port, const void *r) { return send(port, ModuleRecord::CsmKey128Bit, r); }
uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom1(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom1, r);
}
uint32_t Qor_Cyclor_Fvm_Custom2_TimeServerEcu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom2TimeServerEcu, r);
}
uint32_t Qor_Cyclor_Fvm_Custom2_PartEcu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom2PartEcu, r);
}
uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom3_Master(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom3Master, r);
}
uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom3_Slave(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom3Slave, r);
}
uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom4_Master(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom4Master, r);
}
uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom4Slave, r);
}
uint32_t Qor_Cyclor_Fvm_Custom2_PartEcuChallenge(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom2PartEcuChallenge, r);
}
uint32_t Qor_Cyclor_Fvm_Custom2_TimeServerEcuResponse(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom2TimeServerEcuResponse, r);
}
uint32_t Qor_Cyclor_Fvm_Custom2_AuthBroadcast(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom2AuthBroadcast, r);
}
uint32_t Qor_Cyclor_Fvm_Custom5_TimeServerEcu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom5TimeServerEcu, r);
}
uint32_t Qor_Cyclor_Fvm_Custom5_PartEcu(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom5PartEcu, r);
}
uint32_t Qor_Cyclor_Fvm_Custom5_PartEcuChallenge(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom5PartEcuChallenge, r);
}
uint32_t Qor_Cyclor_Fvm_Custom5_TimeServerEcuResponse(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom5TimeServerEcuResponse, r);
}
uint32_t Qor_Cyclor_Fvm_Custom5_AuthBroadcast(uint32_t port, const void *r) {
  return send(port, ModuleRecord::FvmCustom5AuthBroadcast, r);
}

uint32_t Qor_Cyclor_CanTimeSync_Config_Master(uint32_t port, const void *r) {
  // The time synchronisation records, master and slave, go by their rules.
  return send(port, ModuleRecord::CanTimeSyncMaster, r);
}
uint32_t Qor_Cyclor_CanTimeSync_Config_Slave(uint32_t port, const void *r) {
  return send(port, ModuleRecord::CanTimeSyncSlave, r);
}
uint32_t Qor_Cyclor_TimeSyncMgr_TimeBase_Config(uint32_t port, const void *r) {
  // Time bases and time corrections close the list, each by its rule.
  return send(port, ModuleRecord::TimeBase, r);
}
uint32_t Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config(uint32_t port, const void *r) {
  return send(port, ModuleRecord::TimeCorrection, r);
}

}  // extern "C"
