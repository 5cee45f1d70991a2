// The configuration operations of the modules beside COM, and the run-time operations that take a record: each sends
// its record by its rule (module_records.cpp); the few that take arguments instead of a record build theirs here.
#include <cstring>

#include "config/com_records.hpp"
#include "config/module_records.hpp"
#include "cyclor_library.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Runs configure with the module rule: an interface check, a null check of the record, packing by
// the rule, then sending; an exception becomes the result of kCyclor.failedCall(port).
uint32_t send(uint32_t port, ModuleRecord which, const void *record) try {
  return configure(port, moduleRule(which), record);
} catch (...) {
  return kCyclor.failedCall(port);
}

// Like maxNumber in com_config.cpp but with the module given, so one helper serves PduMux, CanIf
// and FlexRayIf.
uint32_t maxNumber(uint32_t port, uint8_t module, uint8_t id, uint32_t number) try {
  return configureNumber(port, module, id, number);
} catch (...) {
  return kCyclor.failedCall(port);
}

// The router's maximum numbers per source (id 0) or target (id 1): {u8 end
// point; 3 zero bytes; u32 n}.
uint32_t routerMaxNumber(uint32_t port, uint8_t id, uint32_t endPoint, uint32_t last, const char *unknown,
                         uint32_t number) try {
  // Builds its own record because the end point travels beside the number; the interface check
  // comes first, before the end point is looked at.
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  // last is inclusive: source 16 is sent, 17 is refused with the caller's message, and nothing
  // reaches the module.
  if (endPoint > last) return call.fail(kit::GeneralError::InvalidParameter, "%s", unknown);
  kit::RecordWriter record(8);
  // The u8 cast keeps the whole value because endPoint is at most 16 after the check above.
  record.u8(static_cast<uint8_t>(endPoint)).u8(0).u16(0).u32(number);
  // Sent by id under PduRouter directly, since configureNumber takes only a u32 and has no room
  // for the end point.
  return configById(call, Cyclor_Module_PduRouter, id, record.view());
} catch (...) {
  return kCyclor.failedCall(port);
}

// Inclusive upper bounds; kLastTarget also bounds the target translation below, so both calls
// accept the same targets.
constexpr uint32_t kLastSource = 16;
constexpr uint32_t kLastTarget = 15;

}  // namespace

extern "C" {

// Source end points go under id 0 with the limit 16, and target end points go under id 1 with the
// limit 15.
uint32_t Qor_Cyclor_PduRouter_SourcePdu_MaxNumber(uint32_t port, uint32_t source, uint32_t number) {
  return routerMaxNumber(port, 0, source, kLastSource, "source value is unknown", number);
}
uint32_t Qor_Cyclor_PduRouter_TargetPdu_MaxNumber(uint32_t port, uint32_t target, uint32_t number) {
  return routerMaxNumber(port, 1, target, kLastTarget, "target value is unknown", number);
}
uint32_t Qor_Cyclor_PduRouter_Translate_Target_Api2Fw(uint32_t port, Qor_Cyclor_PduRouter_RoutingPath_Target_t target,
                                                      Cyclor_Param_PduRouter_Target_t *out) try {
  const kit::Call call(kCyclor, port);
  // Same bound as TargetPdu_MaxNumber but without an interface check; target 15 is copied to out,
  // 16 is refused, and a null out only validates.
  if (target > kLastTarget) return call.fail(kit::GeneralError::InvalidParameter, "target value is unknown");
  if (out != nullptr) *out = static_cast<Cyclor_Param_PduRouter_Target_t>(target);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}
// Routing path and routing error records are checked and packed by their module rules, not here.
uint32_t Qor_Cyclor_PduRouter_RoutingPath_Config(uint32_t port, const Qor_Cyclor_PduRouter_RoutingPath_Config_t *r) {
  return send(port, ModuleRecord::RoutingPath, r);
}
uint32_t Qor_Cyclor_PduRouter_RoutingError(uint32_t port, const Qor_Cyclor_PduRouter_RoutingError_t *r) {
  return send(port, ModuleRecord::RoutingError, r);
}

// PduMux maximum numbers differ only by the id sent (0, 2, 4 and 6), each as a single u32 that is
// not range-checked.
uint32_t Qor_Cyclor_PduMux_MuxedTxPdu_MaxNumber(uint32_t port, uint32_t n) {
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
// Each mux or demux record goes through its own rule; a null record is refused by configure before
// anything is sent.
uint32_t Qor_Cyclor_PduMux_MuxedTxPdu_Config(uint32_t port, const Qor_Cyclor_PduMux_MuxedTxPdu_Config_t *r) {
  return send(port, ModuleRecord::MuxedTxPdu, r);
}
uint32_t Qor_Cyclor_PduMux_DemuxedTxPdu_Config(uint32_t port, const Qor_Cyclor_PduMux_DemuxedTxPdu_Config_t *r) {
  return send(port, ModuleRecord::DemuxedTxPdu, r);
}
uint32_t Qor_Cyclor_PduMux_MuxedRxPdu_Config(uint32_t port, const Qor_Cyclor_PduMux_MuxedRxPdu_Config_t *r) {
  return send(port, ModuleRecord::MuxedRxPdu, r);
}
uint32_t Qor_Cyclor_PduMux_DemuxedRxPdu_Config(uint32_t port, const Qor_Cyclor_PduMux_DemuxedRxPdu_Config_t *r) {
  return send(port, ModuleRecord::DemuxedRxPdu, r);
}
// PduMux2 has no maximum-number calls here; each container or contained record is sent by its rule
// alone.
uint32_t Qor_Cyclor_PduMux2_ContainerTxPdu_Config(uint32_t port, const Qor_Cyclor_PduMux2_ContainerTxPdu_Config_t *r) {
  return send(port, ModuleRecord::ContainerTxPdu, r);
}
uint32_t Qor_Cyclor_PduMux2_ContainedTxPdu_Config(uint32_t port, const Qor_Cyclor_PduMux2_ContainedTxPdu_Config_t *r) {
  return send(port, ModuleRecord::ContainedTxPdu, r);
}
uint32_t Qor_Cyclor_PduMux2_ContainedRxPduPool_Config(uint32_t port,
                                                      const Qor_Cyclor_PduMux2_ContainedRxPduPool_Config_t *r) {
  return send(port, ModuleRecord::ContainedRxPduPool, r);
}
uint32_t Qor_Cyclor_PduMux2_ContainerRxPdu_Config(uint32_t port, const Qor_Cyclor_PduMux2_ContainerRxPdu_Config_t *r) {
  return send(port, ModuleRecord::ContainerRxPdu, r);
}
uint32_t Qor_Cyclor_PduMux2_ContainedRxPdu_Config(uint32_t port, const Qor_Cyclor_PduMux2_ContainedRxPdu_Config_t *r) {
  return send(port, ModuleRecord::ContainedRxPdu, r);
}

// CanIf maximum numbers use ids 0 and 1; the baud rate below uses id 4 of the same module.
uint32_t Qor_Cyclor_CanIf_TxPdu_MaxNumber(uint32_t port, uint32_t n) {
  return maxNumber(port, Cyclor_Module_CanIf, 0, n);
}
uint32_t Qor_Cyclor_CanIf_RxPdu_MaxNumber(uint32_t port, uint32_t n) {
  return maxNumber(port, Cyclor_Module_CanIf, 1, n);
}
uint32_t Qor_Cyclor_CanIf_TxPdu_Config(uint32_t port, const Qor_Cyclor_CanIf_TxPdu_Config_t *r) {
  return send(port, ModuleRecord::CanIfTxPdu, r);
}
uint32_t Qor_Cyclor_CanIf_RxPdu_Config(uint32_t port, const Qor_Cyclor_CanIf_RxPdu_Config_t *r) {
  return send(port, ModuleRecord::CanIfRxPdu, r);
}
// timing is a pointer despite its declared 12, so a non-null caller must supply 12 readable bytes;
// bytes 10 and 11 must be zero and are not sent.
uint32_t Qor_Cyclor_CanIf_BaudRate_Config(uint32_t port, uint8_t controller, uint32_t baudRate,
                                          const uint8_t timing[12]) try {
  constexpr size_t kTimingBytes = 10;
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  // Zero-filled, so a null timing sends ten zero bytes instead of failing.
  uint8_t sent[kTimingBytes] = {};
  if (timing != nullptr) {
    // Checked before the copy, so a refused call sends nothing.
    if (timing[10] != 0 || timing[11] != 0) {
      return call.fail(kit::GeneralError::InvalidParameter, "reserved bytes have to be zero");
    }
    memcpy(sent, timing, kTimingBytes);
  }
  // Four baud-rate bytes, ten timing bytes, the controller and one zero byte fill the 16 bytes
  // exactly.
  kit::RecordWriter record(16);
  record.u32(baudRate).bytes(std::span<const uint8_t>(sent)).u8(controller).u8(0);
  // Sent under CanIf id 4 through configById, the same path that configureNumber uses.
  return configById(call, Cyclor_Module_CanIf, 4, record.view());
} catch (...) {
  return kCyclor.failedCall(port);
}
// Controller and FD baud rate settings take whole records and go through their rules, unlike
// BaudRate_Config.
uint32_t Qor_Cyclor_CanIf_Controller_Config(uint32_t port, const Qor_Cyclor_CanIf_Controller_Config_t *r) {
  return send(port, ModuleRecord::CanIfController, r);
}
uint32_t Qor_Cyclor_CanIf_BaudRateFd_Config(uint32_t port, const Qor_Cyclor_CanIf_BaudRateFd_Config_t *r) {
  return send(port, ModuleRecord::CanIfBaudRateFd, r);
}

// FlexRayIf maximum numbers use ids 12 and 13 of their module.
uint32_t Qor_Cyclor_FlexRayIf_TxPdu_MaxNumber(uint32_t port, uint32_t n) {
  return maxNumber(port, Cyclor_Module_FlexRayIf, 12, n);
}
uint32_t Qor_Cyclor_FlexRayIf_RxPdu_MaxNumber(uint32_t port, uint32_t n) {
  return maxNumber(port, Cyclor_Module_FlexRayIf, 13, n);
}
// Cluster, controller, PDU, LPDU and frame trigger records are each sent by their own rule; this
// file adds no check of its own.
uint32_t Qor_Cyclor_FlexRayIf_Cluster_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_Cluster_Config_t *r) {
  return send(port, ModuleRecord::FlexRayCluster, r);
}
uint32_t Qor_Cyclor_FlexRayIf_Controller_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_Controller_Config_t *r) {
  return send(port, ModuleRecord::FlexRayController, r);
}
uint32_t Qor_Cyclor_FlexRayIf_Pdu_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_Pdu_Config_t *r) {
  return send(port, ModuleRecord::FlexRayPdu, r);
}
uint32_t Qor_Cyclor_FlexRayIf_LPdu_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_LPdu_Config_t *r) {
  return send(port, ModuleRecord::FlexRayLPdu, r);
}
uint32_t Qor_Cyclor_FlexRayIf_PduInLPdu_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_PduInLPdu_Config_t *r) {
  return send(port, ModuleRecord::FlexRayPduInLPdu, r);
}
uint32_t Qor_Cyclor_FlexRayIf_FrameTrigger_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_FrameTrigger_Config_t *r) {
  return send(port, ModuleRecord::FlexRayFrameTrigger, r);
}
// Tx and Rx PDU records use separate rules and separate record types.
uint32_t Qor_Cyclor_FlexRayIf_TxPdu_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_TxPdu_Config_t *r) {
  return send(port, ModuleRecord::FlexRayTxPdu, r);
}
uint32_t Qor_Cyclor_FlexRayIf_RxPdu_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_RxPdu_Config_t *r) {
  return send(port, ModuleRecord::FlexRayRxPdu, r);
}
// The broadcast Tx and Rx adaptors are separate records with separate rules.
uint32_t Qor_Cyclor_BroadcastTpC1_TxAdaptor(uint32_t port, const Qor_Cyclor_BroadcastTpC1_TxAdaptor_t *r) {
  return send(port, ModuleRecord::BroadcastTxAdaptor, r);
}
uint32_t Qor_Cyclor_BroadcastTpC1_RxAdaptor(uint32_t port, const Qor_Cyclor_BroadcastTpC1_RxAdaptor_t *r) {
  return send(port, ModuleRecord::BroadcastRxAdaptor, r);
}

// Controller, IP address and VLAN records each go through their rule; adding an IP address takes a
// record just as configuring does.
uint32_t Qor_Cyclor_EthIf_Controller_Config(uint32_t port, const Qor_Cyclor_EthIf_Controller_Config_t *r) {
  return send(port, ModuleRecord::EthIfController, r);
}
uint32_t Qor_Cyclor_EthIf_IpAddr_Add(uint32_t port, const Qor_Cyclor_EthIf_IpAddr_t *r) {
  return send(port, ModuleRecord::EthIfIpAddr, r);
}
uint32_t Qor_Cyclor_EthIf_Vlan_Config(uint32_t port, const Qor_Cyclor_EthIf_Vlan_Config_t *r) {
  return send(port, ModuleRecord::EthIfVlan, r);
}

// SoAd records go through their rules; no order between these calls is enforced here, and each
// call stands alone.
uint32_t Qor_Cyclor_SoAd_SoConGroup_Config(uint32_t port, const Qor_Cyclor_SoAd_SoConGroup_Config_t *r) {
  return send(port, ModuleRecord::SoAdSoConGroup, r);
}
uint32_t Qor_Cyclor_SoAd_SoCon_Config(uint32_t port, const Qor_Cyclor_SoAd_SoCon_Config_t *r) {
  return send(port, ModuleRecord::SoAdSoCon, r);
}
uint32_t Qor_Cyclor_SoAd_SoRoute_Config(uint32_t port, const Qor_Cyclor_SoAd_SoRoute_Config_t *r) {
  return send(port, ModuleRecord::SoAdSoRoute, r);
}
uint32_t Qor_Cyclor_SoAd_PduRoute_Config(uint32_t port, const Qor_Cyclor_SoAd_PduRoute_Config_t *r) {
  return send(port, ModuleRecord::SoAdPduRoute, r);
}
uint32_t Qor_Cyclor_SoAd_RoutingGroup_Config(uint32_t port, const Qor_Cyclor_SoAd_RoutingGroup_Config_t *r) {
  return send(port, ModuleRecord::SoAdRoutingGroup, r);
}
uint32_t Qor_Cyclor_SoAd_PduRouteDest_Config(uint32_t port, const Qor_Cyclor_SoAd_PduRouteDest_Config_t *r) {
  return send(port, ModuleRecord::SoAdPduRouteDest, r);
}
// Enable and Disable take the same record type but use two rules, so the function chosen is all
// that says which one happens.
uint32_t Qor_Cyclor_SoAd_Routing_Enable(uint32_t port, const Qor_Cyclor_SoAd_Routing_t *r) {
  return send(port, ModuleRecord::SoAdRoutingEnable, r);
}
uint32_t Qor_Cyclor_SoAd_Routing_Disable(uint32_t port, const Qor_Cyclor_SoAd_Routing_t *r) {
  return send(port, ModuleRecord::SoAdRoutingDisable, r);
}
// Setting a remote address takes a record and its own rule, like the configuration calls.
uint32_t Qor_Cyclor_SoAd_SoCon_RemoteAddr_Set(uint32_t port, const Qor_Cyclor_SoAd_SoCon_RemoteAddr_t *r) {
  return send(port, ModuleRecord::SoAdRemoteAddr, r);
}

// The function name says Config, but the rule is CanNmEcu; CanNm has only this one record call
// here.
uint32_t Qor_Cyclor_CanNm_Autosar_Config(uint32_t port, const Qor_Cyclor_CanNm_Autosar_Config_t *r) {
  return send(port, ModuleRecord::CanNmEcu, r);
}
// ECU, Rx PDU and Tx PDU records are sent by separate rules for FlexRayNm and, further on, for
// UdpNm.
uint32_t Qor_Cyclor_FlexRayNm_Autosar_Ecu(uint32_t port, const Qor_Cyclor_FlexRayNm_Autosar_Ecu_t *r) {
  return send(port, ModuleRecord::FlexRayNmEcu, r);
}
uint32_t Qor_Cyclor_FlexRayNm_Autosar_RxPdu(uint32_t port, const Qor_Cyclor_FlexRayNm_Autosar_RxPdu_t *r) {
  return send(port, ModuleRecord::FlexRayNmRxPdu, r);
}
uint32_t Qor_Cyclor_FlexRayNm_Autosar_TxPdu(uint32_t port, const Qor_Cyclor_FlexRayNm_Autosar_TxPdu_t *r) {
  return send(port, ModuleRecord::FlexRayNmTxPdu, r);
}
uint32_t Qor_Cyclor_UdpNm_Autosar_Ecu_Config(uint32_t port, const Qor_Cyclor_UdpNm_Autosar_Ecu_Config_t *r) {
  return send(port, ModuleRecord::UdpNmEcu, r);
}
uint32_t Qor_Cyclor_UdpNm_Autosar_RxPdu(uint32_t port, const Qor_Cyclor_UdpNm_Autosar_RxPdu_t *r) {
  return send(port, ModuleRecord::UdpNmRxPdu, r);
}
uint32_t Qor_Cyclor_UdpNm_Autosar_TxPdu(uint32_t port, const Qor_Cyclor_UdpNm_Autosar_TxPdu_t *r) {
  return send(port, ModuleRecord::UdpNmTxPdu, r);
}

// Each SecOC record, on the Rx and Tx side alike, has its own rule; none is built from arguments
// here.
uint32_t Qor_Cyclor_SecOc_RxPduProcessing(uint32_t port, const Qor_Cyclor_SecOc_RxPduProcessing_t *r) {
  return send(port, ModuleRecord::SecOcRxPduProcessing, r);
}
uint32_t Qor_Cyclor_SecOc_RxSecuredPdu(uint32_t port, const Qor_Cyclor_SecOc_RxSecuredPdu_t *r) {
  return send(port, ModuleRecord::SecOcRxSecuredPdu, r);
}
uint32_t Qor_Cyclor_SecOc_RxSecuredPduCollection(uint32_t port, const Qor_Cyclor_SecOc_RxSecuredPduCollection_t *r) {
  return send(port, ModuleRecord::SecOcRxSecuredPduCollection, r);
}
uint32_t Qor_Cyclor_SecOc_RxAuthenticPdu(uint32_t port, const Qor_Cyclor_SecOc_RxAuthenticPdu_t *r) {
  return send(port, ModuleRecord::SecOcRxAuthenticPdu, r);
}
uint32_t Qor_Cyclor_SecOc_TxPduProcessing(uint32_t port, const Qor_Cyclor_SecOc_TxPduProcessing_t *r) {
  return send(port, ModuleRecord::SecOcTxPduProcessing, r);
}
uint32_t Qor_Cyclor_SecOc_TxAuthenticPdu(uint32_t port, const Qor_Cyclor_SecOc_TxAuthenticPdu_t *r) {
  return send(port, ModuleRecord::SecOcTxAuthenticPdu, r);
}
uint32_t Qor_Cyclor_SecOc_TxSecuredPdu(uint32_t port, const Qor_Cyclor_SecOc_TxSecuredPdu_t *r) {
  return send(port, ModuleRecord::SecOcTxSecuredPdu, r);
}
uint32_t Qor_Cyclor_SecOc_TxSecuredPduCollection(uint32_t port, const Qor_Cyclor_SecOc_TxSecuredPduCollection_t *r) {
  return send(port, ModuleRecord::SecOcTxSecuredPduCollection, r);
}
// Processing error records are sent like the others, by rule, under a name of their own.
uint32_t Qor_Cyclor_SecOc_TxPduProcessing_Error(uint32_t port, const Qor_Cyclor_SecOc_TxPduProcessing_Error_t *r) {
  return send(port, ModuleRecord::SecOcTxPduProcessingError, r);
}
// The key record goes through its rule like any other; nothing here looks at its bytes.
uint32_t Qor_Cyclor_Csm_Job(uint32_t port, const Qor_Cyclor_Csm_Job_t *r) {
  return send(port, ModuleRecord::CsmJob, r);
}
uint32_t Qor_Cyclor_Csm_Key_128Bit(uint32_t port, const Qor_Cyclor_Csm_Key_128Bit_t *r) {
  return send(port, ModuleRecord::CsmKey128Bit, r);
}
// Each freshness value variant has its own record type and rule, including separate master and
// slave rules for Custom3 and Custom4.
uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom1(uint32_t port, const Qor_Cyclor_Fvm_FreshnessValue_Custom1_t *r) {
  return send(port, ModuleRecord::FvmCustom1, r);
}
// The TimeServerEcu and PartEcu records of Custom2 go through separate rules.
uint32_t Qor_Cyclor_Fvm_Custom2_TimeServerEcu(uint32_t port, const Qor_Cyclor_Fvm_Custom2_TimeServerEcu_t *r) {
  return send(port, ModuleRecord::FvmCustom2TimeServerEcu, r);
}
uint32_t Qor_Cyclor_Fvm_Custom2_PartEcu(uint32_t port, const Qor_Cyclor_Fvm_Custom2_PartEcu_t *r) {
  return send(port, ModuleRecord::FvmCustom2PartEcu, r);
}
uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom3_Master(uint32_t port,
                                                      const Qor_Cyclor_Fvm_FreshnessValue_Custom3_Master_t *r) {
  return send(port, ModuleRecord::FvmCustom3Master, r);
}
uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom3_Slave(uint32_t port,
                                                     const Qor_Cyclor_Fvm_FreshnessValue_Custom3_Slave_t *r) {
  return send(port, ModuleRecord::FvmCustom3Slave, r);
}
uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom4_Master(uint32_t port,
                                                      const Qor_Cyclor_Fvm_FreshnessValue_Custom4_Master_t *r) {
  return send(port, ModuleRecord::FvmCustom4Master, r);
}
uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave(uint32_t port,
                                                     const Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave_t *r) {
  return send(port, ModuleRecord::FvmCustom4Slave, r);
}
// The challenge, response and broadcast records of Custom2 and Custom5 are each sent by a rule of
// their own.
uint32_t Qor_Cyclor_Fvm_Custom2_PartEcuChallenge(uint32_t port, const Qor_Cyclor_Fvm_Custom2_PartEcuChallenge_t *r) {
  return send(port, ModuleRecord::FvmCustom2PartEcuChallenge, r);
}
uint32_t Qor_Cyclor_Fvm_Custom2_TimeServerEcuResponse(uint32_t port,
                                                      const Qor_Cyclor_Fvm_Custom2_TimeServerEcuResponse_t *r) {
  return send(port, ModuleRecord::FvmCustom2TimeServerEcuResponse, r);
}
uint32_t Qor_Cyclor_Fvm_Custom2_AuthBroadcast(uint32_t port, const Qor_Cyclor_Fvm_Custom2_AuthBroadcast_t *r) {
  return send(port, ModuleRecord::FvmCustom2AuthBroadcast, r);
}
// Custom5 sends its TimeServerEcu and PartEcu records by separate rules, as Custom2 does above.
uint32_t Qor_Cyclor_Fvm_Custom5_TimeServerEcu(uint32_t port, const Qor_Cyclor_Fvm_Custom5_TimeServerEcu_t *r) {
  return send(port, ModuleRecord::FvmCustom5TimeServerEcu, r);
}
uint32_t Qor_Cyclor_Fvm_Custom5_PartEcu(uint32_t port, const Qor_Cyclor_Fvm_Custom5_PartEcu_t *r) {
  return send(port, ModuleRecord::FvmCustom5PartEcu, r);
}
uint32_t Qor_Cyclor_Fvm_Custom5_PartEcuChallenge(uint32_t port, const Qor_Cyclor_Fvm_Custom5_PartEcuChallenge_t *r) {
  return send(port, ModuleRecord::FvmCustom5PartEcuChallenge, r);
}
uint32_t Qor_Cyclor_Fvm_Custom5_TimeServerEcuResponse(uint32_t port,
                                                      const Qor_Cyclor_Fvm_Custom5_TimeServerEcuResponse_t *r) {
  return send(port, ModuleRecord::FvmCustom5TimeServerEcuResponse, r);
}
uint32_t Qor_Cyclor_Fvm_Custom5_AuthBroadcast(uint32_t port, const Qor_Cyclor_Fvm_Custom5_AuthBroadcast_t *r) {
  return send(port, ModuleRecord::FvmCustom5AuthBroadcast, r);
}

// Master and slave CanTimeSync settings use separate record types and rules.
uint32_t Qor_Cyclor_CanTimeSync_Config_Master(uint32_t port, const Qor_Cyclor_CanTimeSync_Config_Master_t *r) {
  return send(port, ModuleRecord::CanTimeSyncMaster, r);
}
uint32_t Qor_Cyclor_CanTimeSync_Config_Slave(uint32_t port, const Qor_Cyclor_CanTimeSync_Config_Slave_t *r) {
  return send(port, ModuleRecord::CanTimeSyncSlave, r);
}
// Time base and time correction records are sent by their rules; as with every send call, a null
// record is refused before anything is sent.
uint32_t Qor_Cyclor_TimeSyncMgr_TimeBase_Config(uint32_t port, const Qor_Cyclor_TimeSyncMgr_TimeBase_Config_t *r) {
  return send(port, ModuleRecord::TimeBase, r);
}
uint32_t Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config(uint32_t port,
                                                      const Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config_t *r) {
  return send(port, ModuleRecord::TimeCorrection, r);
}

}  // extern "C"
