// The records of the modules beside COM (router, multiplexers, bus interfaces, Ethernet interface, socket adaptor,
// network management, SecOC, crypto jobs, freshness values, time synchronisation): one rule each, by the same table
// of fields as COM's records, and the module or run-time command each goes to.
#pragma once

#include <cstdint>
#include <span>

#include "config/record_fields.hpp"

namespace qor::cyclor {

enum class ModuleRecord : uint8_t {
  RoutingPath,
  RoutingError,
  MuxedTxPdu,
  DemuxedTxPdu,
  MuxedRxPdu,
  DemuxedRxPdu,
  ContainerTxPdu,
  ContainedTxPdu,
  ContainedRxPduPool,
  ContainerRxPdu,
  ContainedRxPdu,
  CanIfTxPdu,
  CanIfRxPdu,
  CanIfController,
  CanIfBaudRateFd,
  FlexRayCluster,
  FlexRayController,
  FlexRayPdu,
  FlexRayLPdu,
  FlexRayPduInLPdu,
  FlexRayFrameTrigger,
  FlexRayTxPdu,
  FlexRayRxPdu,
  BroadcastTxAdaptor,
  BroadcastRxAdaptor,
  EthIfController,
  EthIfIpAddr,
  EthIfVlan,
  SoAdSoConGroup,
  SoAdSoCon,
  SoAdSoRoute,
  SoAdPduRoute,
  SoAdRoutingGroup,
  SoAdPduRouteDest,
  SoAdRoutingEnable,
  SoAdRoutingDisable,
  SoAdRemoteAddr,
  CanNmEcu,
  FlexRayNmEcu,
  FlexRayNmRxPdu,
  FlexRayNmTxPdu,
  UdpNmEcu,
  UdpNmRxPdu,
  UdpNmTxPdu,
  SecOcRxPduProcessing,
  SecOcRxSecuredPdu,
  SecOcRxSecuredPduCollection,
  SecOcRxAuthenticPdu,
  SecOcTxPduProcessing,
  SecOcTxAuthenticPdu,
  SecOcTxSecuredPdu,
  SecOcTxSecuredPduCollection,
  SecOcTxPduProcessingError,
  CsmJob,
  CsmKey128Bit,
  FvmCustom1,
  FvmCustom2TimeServerEcu,
  FvmCustom2PartEcu,
  FvmCustom3Master,
  FvmCustom3Slave,
  FvmCustom4Master,
  FvmCustom4Slave,
  FvmCustom2PartEcuChallenge,
  FvmCustom2TimeServerEcuResponse,
  FvmCustom2AuthBroadcast,
  FvmCustom5TimeServerEcu,
  FvmCustom5PartEcu,
  FvmCustom5PartEcuChallenge,
  FvmCustom5TimeServerEcuResponse,
  FvmCustom5AuthBroadcast,
  CanTimeSyncMaster,
  CanTimeSyncSlave,
  TimeBase,
  TimeCorrection,
};

const RecordRule &moduleRule(ModuleRecord record);
// Every rule, in the order of ModuleRecord.
std::span<const RecordRule> moduleRules();

}  // namespace qor::cyclor
