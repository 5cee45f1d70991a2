/* libqor_api_cyclor: the configuration of the firmware's modules beside COM:
 * PDU router (module 1), PDU multiplexers (3 and 10), CAN, FlexRay and
 * broadcast transport interfaces (2, 7, 16), the socket adaptor's routing
 * groups (11), network management (5, 8, 12), SecOC, crypto jobs and freshness
 * values (13, 14, 15) and time synchronisation (18, 19).
 *
 * Each operation checks the caller's record as COM's do (qor_cyclor_com.h:
 * flags first, 0x20A0006; reserved fields, 0x20A0005; enumerations in their
 * ranges) and sends it under its module and id with the record's own layout.
 * Fields are listed as offset:width; "res" marks reserved fields, "-" bytes
 * sent as zero that the caller does not give. */
#ifndef QOR_CYCLOR_MODULES_H
#define QOR_CYCLOR_MODULES_H

#include "qor_cyclor_types.h"

QOR_BEGIN_DECLS

/* ---- PDU router (module 1): sources 0-16, targets 0-15 ---- */
typedef uint32_t Qor_Cyclor_PduRouter_RoutingPath_Target_t;
typedef uint8_t Cyclor_Param_PduRouter_Target_t;
/* ids 0 and 1, 8 bytes: u8 source or target; 3 zero bytes; u32 number. */
QOR_API uint32_t Qor_Cyclor_PduRouter_SourcePdu_MaxNumber(uint32_t port, uint32_t source, uint32_t number);
QOR_API uint32_t Qor_Cyclor_PduRouter_TargetPdu_MaxNumber(uint32_t port, uint32_t target, uint32_t number);
/* A target 0-15, unchanged. */
QOR_API uint32_t Qor_Cyclor_PduRouter_Translate_Target_Api2Fw(uint32_t port,
                                                              Qor_Cyclor_PduRouter_RoutingPath_Target_t target,
                                                              Cyclor_Param_PduRouter_Target_t *out);
/* id 2, 24 bytes: 0:4 flags (bits 0-2); 4:1 source; 5:1 target; 6:2 res; 8:8;
 * 16:8 -. */
QOR_API uint32_t Qor_Cyclor_PduRouter_RoutingPath_Config(uint32_t port, const void *record);
/* id 3, 24 bytes: 0:4 flags (bits 0-2); 4:1 error mode (0-2, 0x20A0007); 5:1
 * res; 6:1 source; 7:1 target; 8:16. */
QOR_API uint32_t Qor_Cyclor_PduRouter_RoutingError(uint32_t port, const void *record);

/* ---- PDU multiplexer (module 3) ---- */
/* ids 0, 2, 4, 6: u32 number. */
QOR_API uint32_t Qor_Cyclor_PduMux_MuxedTxPdu_MaxNumber(uint32_t port, uint32_t number);
QOR_API uint32_t Qor_Cyclor_PduMux_DemuxedTxPdu_MaxNumber(uint32_t port, uint32_t number);
QOR_API uint32_t Qor_Cyclor_PduMux_MuxedRxPdu_MaxNumber(uint32_t port, uint32_t number);
QOR_API uint32_t Qor_Cyclor_PduMux_DemuxedRxPdu_MaxNumber(uint32_t port, uint32_t number);
/* id 1, 24 bytes: 0:4 flags (none); 4:9; 13:1 endianness (0-2); 14:4; 18:2 res;
 * 20:4. */
QOR_API uint32_t Qor_Cyclor_PduMux_MuxedTxPdu_Config(uint32_t port, const void *record);
/* id 3, 16 + 8 n bytes: 0:4 flags (bits 0-2); 4:8; 12:1 segment count n; 13:1;
 * 14:2 res; then n segments of {0:4; 4:1 endianness; 5:3 res ("reserved bytes
 * of segment i have to be zero", i from 0)}. */
QOR_API uint32_t Qor_Cyclor_PduMux_DemuxedTxPdu_Config(uint32_t port, const void *record);
/* id 5, 12 bytes: 0:4 flags (none); 4:5; 9:1 endianness; 10:2. */
QOR_API uint32_t Qor_Cyclor_PduMux_MuxedRxPdu_Config(uint32_t port, const void *record);
/* id 7, 16 bytes: 0:4 flags (bit 0); 4:9; 13:3 res. */
QOR_API uint32_t Qor_Cyclor_PduMux_DemuxedRxPdu_Config(uint32_t port, const void *record);

/* ---- container PDUs (module 10) ---- */
/* id 0, 28 bytes: 0:4 flags (bits 0-2); 4:4; 8:1 header type (0-1); 9:1 header
 * byte order (0-1); 10:1; 11:1 trigger mode (0-1); 12:16. */
QOR_API uint32_t Qor_Cyclor_PduMux2_ContainerTxPdu_Config(uint32_t port, const void *record);
/* id 1, 24 bytes: 0:4 flags (bits 0, 1); 4:12; 16:1 collection semantics (0-1);
 * 17:1 trigger (0-1); 18:2 res; 20:4. */
QOR_API uint32_t Qor_Cyclor_PduMux2_ContainedTxPdu_Config(uint32_t port, const void *record);
/* id 2, 8 bytes: 0:4 flags (none); 4:4. */
QOR_API uint32_t Qor_Cyclor_PduMux2_ContainedRxPduPool_Config(uint32_t port, const void *record);
/* id 3, 16 bytes: 0:4 flags (none); 4:4; 8:1 header type; 9:1 header byte
 * order; 10:1 acception mode (0-1, 0x20A0007); 11:1 res; 12:4. */
QOR_API uint32_t Qor_Cyclor_PduMux2_ContainerRxPdu_Config(uint32_t port, const void *record);
/* id 4, 20 bytes: 0:4 flags (bit 0); 4:16. */
QOR_API uint32_t Qor_Cyclor_PduMux2_ContainedRxPdu_Config(uint32_t port, const void *record);

/* ---- CAN interface (module 2) ---- */
/* ids 0 and 1: u32 number. */
QOR_API uint32_t Qor_Cyclor_CanIf_TxPdu_MaxNumber(uint32_t port, uint32_t number);
QOR_API uint32_t Qor_Cyclor_CanIf_RxPdu_MaxNumber(uint32_t port, uint32_t number);
/* id 2, 20 bytes: 0:4 flags (bits 0-2, "unknown command flag"); 4:8; 12:3; 15:1 message flags (bits 0, 1: "unknown
 * message flag"; sent with flag bit 1 only); 16:1 (sent with flag bit 2 only); 17:3 res. Sent as 16 bytes: 4:8; 12:3;
 * the flags byte; the message flags; byte 16; 0; 0. */
QOR_API uint32_t Qor_Cyclor_CanIf_TxPdu_Config(uint32_t port, const void *record);
/* id 3, 16 bytes: 0:4 flags (bits 0, 1); 4:8; 12:4. Sent: 4:8; 12:3; the flags byte; byte 15; 3 zero bytes. */
QOR_API uint32_t Qor_Cyclor_CanIf_RxPdu_Config(uint32_t port, const void *record);
/* id 4, 16 bytes: u32 baud rate; the 10 timing bytes (zero without timing; its
 * bytes 10 and 11 are reserved); u8 controller; u8 0. */
QOR_API uint32_t Qor_Cyclor_CanIf_BaudRate_Config(uint32_t port, uint8_t controller, uint32_t baudRate,
                                                  const uint8_t timing[12]);
/* id 5, 8 bytes: 0:4 flags (bits 0, 1); 4:1; 5:1 FD mode (0-1; others
 * 0x20A0007); 6:1; 7:1 res. */
QOR_API uint32_t Qor_Cyclor_CanIf_Controller_Config(uint32_t port, const void *record);
/* id 6, 24 bytes: 0:4 flags (bits 0, 1); 4:15; 19:1 res; 20:4. */
QOR_API uint32_t Qor_Cyclor_CanIf_BaudRateFd_Config(uint32_t port, const void *record);

/* ---- FlexRay interface (module 7): channels 0-2 ---- */
/* ids 12 and 13: u32 number. */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_TxPdu_MaxNumber(uint32_t port, uint32_t number);
QOR_API uint32_t Qor_Cyclor_FlexRayIf_RxPdu_MaxNumber(uint32_t port, uint32_t number);
/* id 0, 36 bytes: 0:33; 33:1 channel; 34:1; 35:1 res (no flags word). */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_Cluster_Config(uint32_t port, const void *record);
/* id 1, 44 bytes: 0:1 flags (bits 0, 1); 1:43. */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_Controller_Config(uint32_t port, const void *record);
/* id 4, 12 bytes: 0:4 flags (none); 4:6; 10:2 res. */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_Pdu_Config(uint32_t port, const void *record);
/* id 5, 12 bytes: 0:4 flags (bits 0, 1); 4:8. */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_LPdu_Config(uint32_t port, const void *record);
/* id 8, 16 bytes: 0:4 flags (bit 0); 4:12. */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_PduInLPdu_Config(uint32_t port, const void *record);
/* id 9, 16 bytes: 0:4 flags (bits 0-4); 4:10; 14:1 channel; 15:1 res. */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_FrameTrigger_Config(uint32_t port, const void *record);
/* ids 14 and 15, 16 bytes: 0:4 flags (Tx bits 0-2, Rx bit 0); 4:10; 14:2 res.
 */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_TxPdu_Config(uint32_t port, const void *record);
QOR_API uint32_t Qor_Cyclor_FlexRayIf_RxPdu_Config(uint32_t port, const void *record);

/* ---- broadcast transport (module 16) ---- */
/* id 0, 28 bytes: 0:4 flags (bit 0); 4:20; 24:4 -. */
QOR_API uint32_t Qor_Cyclor_BroadcastTpC1_TxAdaptor(uint32_t port, const void *record);
/* id 1, 20 bytes: 0:4 flags (none); 4:16. */
QOR_API uint32_t Qor_Cyclor_BroadcastTpC1_RxAdaptor(uint32_t port, const void *record);

/* ---- socket adaptor (module 11) ---- */
/* id 4, 8 bytes: 0:4 flags (none); 4:4. */
QOR_API uint32_t Qor_Cyclor_SoAd_RoutingGroup_Config(uint32_t port, const void *record);

/* ---- network management (modules 5, 8, 12) ----
 * NM PDU positions: the byte of a field in the NM PDU, or 255 where the PDU
 * does not carry it. */
/* module 5 id 0, 60 bytes: 0:4 flags (bits 0-4); 4:3; 7:1 res; 8:6; 14:2 res;
 * 16:24; 40:1 node-id position (0, 1, 255); 41:1 control-bit-vector position
 * (0, 1, 255); 42:1 state position (0-2, 255); 43:9; 52:8 -. */
QOR_API uint32_t Qor_Cyclor_CanNm_Autosar_Config(uint32_t port, const void *record);
/* module 8 id 0, 76 bytes: 0:4 flags (bits 0-19); 4:26; 30:2 res; 32:16; 48:1
 * control-bit-vector position (0, 255); 49:1 source-node-id position (0, 1,
 * 255); 50:1 NM-state position (0-2, 255); 51:25. */
QOR_API uint32_t Qor_Cyclor_FlexRayNm_Autosar_Ecu(uint32_t port, const void *record);
/* module 8 ids 1 and 2, 12 bytes: 0:4 flags (bits 0-3); 4:2; 6:2 res; 8:4. */
QOR_API uint32_t Qor_Cyclor_FlexRayNm_Autosar_RxPdu(uint32_t port, const void *record);
QOR_API uint32_t Qor_Cyclor_FlexRayNm_Autosar_TxPdu(uint32_t port, const void *record);
/* module 12 id 0, 36 bytes: 0:4 flags (bits 0-10); 4:28; 32:1 node-id position
 * (0-1); 33:1 control-bit-vector position (0-1); 34:1 NM-state position (0-2);
 * 35:1. */
QOR_API uint32_t Qor_Cyclor_UdpNm_Autosar_Ecu_Config(uint32_t port, const void *record);
/* module 12 ids 1 and 2, 8 bytes: 0:3; 3:1 res; 4:4 (no flags word). */
QOR_API uint32_t Qor_Cyclor_UdpNm_Autosar_RxPdu(uint32_t port, const void *record);
QOR_API uint32_t Qor_Cyclor_UdpNm_Autosar_TxPdu(uint32_t port, const void *record);

/* ---- SecOC (module 13) ---- */
/* id 0, 40 bytes: 0:4 flags (bits 0, 1); 4:32; 36:4 -. id 4, 36 bytes: 0:4
 * flags (bits 0, 1); 4:28; 32:4 -. */
QOR_API uint32_t Qor_Cyclor_SecOc_RxPduProcessing(uint32_t port, const void *record);
QOR_API uint32_t Qor_Cyclor_SecOc_TxPduProcessing(uint32_t port, const void *record);
/* ids 1, 3, 5, 8 bytes: 0:4 flags (none); 4:4. id 6, 12 bytes: 0:4 flags
 * (none); 4:8. */
QOR_API uint32_t Qor_Cyclor_SecOc_RxSecuredPdu(uint32_t port, const void *record);
QOR_API uint32_t Qor_Cyclor_SecOc_RxAuthenticPdu(uint32_t port, const void *record);
QOR_API uint32_t Qor_Cyclor_SecOc_TxAuthenticPdu(uint32_t port, const void *record);
QOR_API uint32_t Qor_Cyclor_SecOc_TxSecuredPdu(uint32_t port, const void *record);
/* ids 2 and 7, 24 bytes: 0:4 flags (bit 0); 4:20. */
QOR_API uint32_t Qor_Cyclor_SecOc_RxSecuredPduCollection(uint32_t port, const void *record);
QOR_API uint32_t Qor_Cyclor_SecOc_TxSecuredPduCollection(uint32_t port, const void *record);
/* id 8, 16 bytes: 0:4 flags (none); 4:4; 8:1 error mode (0-1); 9:3 res; 12:4.
 */
QOR_API uint32_t Qor_Cyclor_SecOc_TxPduProcessing_Error(uint32_t port, const void *record);

/* ---- crypto jobs (module 14): keys pass through to the firmware; the library
 * keeps none ---- */
/* id 0, 16 bytes: 0:4 flags (none); 4:8; 12:1 primitive type (0-2); 13:3 res.
 */
QOR_API uint32_t Qor_Cyclor_Csm_Job(uint32_t port, const void *record);
/* id 1, 24 bytes: 0:4 flags (none); 4:4 key id; 8:16 key. */
QOR_API uint32_t Qor_Cyclor_Csm_Key_128Bit(uint32_t port, const void *record);

/* ---- freshness values (module 15); flags none unless listed ---- */
/* id 0, 40 bytes: 0:4 flags (bit 0); 4:27; 31:1 res (0x20A0006); 32:8. */
QOR_API uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom1(uint32_t port, const void *record);
/* id 1, 24 bytes: 4:13; 17:3 res; 20:4. */
QOR_API uint32_t Qor_Cyclor_Fvm_Custom2_TimeServerEcu(uint32_t port, const void *record);
/* id 2, 28 bytes: 4:24. */
QOR_API uint32_t Qor_Cyclor_Fvm_Custom2_PartEcu(uint32_t port, const void *record);
/* id 3, 28 bytes: 4:24. */
QOR_API uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom3_Master(uint32_t port, const void *record);
/* id 4, 20 bytes: 4:10; 14:2 res; 16:4. */
QOR_API uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom3_Slave(uint32_t port, const void *record);
/* id 5, 28 bytes: 4:19; 23:1 res; 24:4. */
QOR_API uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom4_Master(uint32_t port, const void *record);
/* id 6, 28 bytes: 0:4 flags (bits 0, 1); 4:11; 15:1 res; 16:12. */
QOR_API uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave(uint32_t port, const void *record);
/* ids 7 and 8, 20 bytes: 4:16. id 9, 16 bytes: 4:12. */
QOR_API uint32_t Qor_Cyclor_Fvm_Custom2_PartEcuChallenge(uint32_t port, const void *record);
QOR_API uint32_t Qor_Cyclor_Fvm_Custom2_TimeServerEcuResponse(uint32_t port, const void *record);
QOR_API uint32_t Qor_Cyclor_Fvm_Custom2_AuthBroadcast(uint32_t port, const void *record);
/* id 10, 28 bytes: 4:13; 17:3 res; 20:8. */
QOR_API uint32_t Qor_Cyclor_Fvm_Custom5_TimeServerEcu(uint32_t port, const void *record);
/* id 11, 36 bytes: 4:32. */
QOR_API uint32_t Qor_Cyclor_Fvm_Custom5_PartEcu(uint32_t port, const void *record);
/* id 12, 28 bytes: 0:4 flags (bit 0); 4:17; 21:3 res; 24:4. */
QOR_API uint32_t Qor_Cyclor_Fvm_Custom5_PartEcuChallenge(uint32_t port, const void *record);
/* id 13, 32 bytes: 0:4 flags (bit 0); 4:25; 29:3 res. */
QOR_API uint32_t Qor_Cyclor_Fvm_Custom5_TimeServerEcuResponse(uint32_t port, const void *record);
/* id 14, 20 bytes: 0:4 flags (bits 0-2); 4:13; 17:3 res. */
QOR_API uint32_t Qor_Cyclor_Fvm_Custom5_AuthBroadcast(uint32_t port, const void *record);

/* ---- time synchronisation (modules 19 and 18): time-base ids 0-127 ---- */
/* module 19 id 0, 64 bytes: 0:4 flags (bits 0-2); 4:2; 6:2 res; 8:5; 13:1 res;
 * 14:50. */
QOR_API uint32_t Qor_Cyclor_CanTimeSync_Config_Master(uint32_t port, const void *record);
/* module 19 id 1, 56 bytes: 0:4 flags (bit 0); 4:2; 6:2 res; 8:5; 13:1 res;
 * 14:8; 22:2 res; 24:32. */
QOR_API uint32_t Qor_Cyclor_CanTimeSync_Config_Slave(uint32_t port, const void *record);
/* module 18 id 0, 40 bytes: 0:4 flags (none); 4:1; 5:1 res; 6:2 time-base id;
 * 8:4 sync-loss timeout (not 0); 12:4 time-tuple update interval (not 0);
 * 16:22; 38:2 res. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_TimeBase_Config(uint32_t port, const void *record);
/* module 18 id 1, 32 bytes: 0:4 flags (none); 4:1; 5:1 res; 6:2 time-base id;
 * 8:6; 14:2 res; 16:16. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config(uint32_t port, const void *record);

/* ---- network management at run time (command 37) ---- */
/* Which NM instance: flags none; the bus type (0 CAN, 1 LIN, 2 FlexRay, 3
 * Ethernet); two bytes the firmware names the instance by; reserved 0
 * ("reserved bytes have to be 0"). */
typedef struct Qor_Cyclor_Nm_Selector_t {
  uint32_t flags;
  uint8_t busType;
  uint8_t network;
  uint8_t node;
  uint8_t reserved;
} Qor_Cyclor_Nm_Selector_t;

#define QOR_CYCLOR_NM_MAX_USER_DATA 4000u

typedef struct Qor_Cyclor_Nm_UserData_t {
  Qor_Cyclor_Nm_Selector_t selector;
  uint16_t length; /* at most 4,000 (0x20A0005) */
  uint16_t reserved;
  uint8_t data[QOR_CYCLOR_NM_MAX_USER_DATA];
} Qor_Cyclor_Nm_UserData_t;

typedef struct Qor_Cyclor_Nm_RemoteUserData_t {
  uint16_t length;
  uint16_t reserved;
  uint8_t data[QOR_CYCLOR_NM_MAX_USER_DATA];
} Qor_Cyclor_Nm_RemoteUserData_t;

/* state[0]: the NM state, 7 for any state of 7 or more; state[1-3]: 0. */
QOR_API uint32_t Qor_Cyclor_Nm_State_Get(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector, uint8_t state[4]);
QOR_API uint32_t Qor_Cyclor_Nm_RepeatMsgRequest(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector);
QOR_API uint32_t Qor_Cyclor_Nm_UserData_Local_Set(uint32_t port, const Qor_Cyclor_Nm_UserData_t *userData);
/* More than 4,000 bytes give 0x20A0002; a length beyond the bytes the answer
 * carries gives 0x20A0003 and nothing is copied. */
QOR_API uint32_t Qor_Cyclor_Nm_UserData_Remote_Get(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector,
                                                   Qor_Cyclor_Nm_RemoteUserData_t *userData);
QOR_API uint32_t Qor_Cyclor_Nm_Communication_Disable(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector);
QOR_API uint32_t Qor_Cyclor_Nm_Communication_Enable(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector);

/* ---- SecOC statistics (command 42) and freshness values at run time (command
 * 43) ---- */
typedef struct Qor_Cyclor_Fvm_Id_t {
  uint32_t flags; /* none; the verification statistics take bit 0 */
  uint32_t id;
} Qor_Cyclor_Fvm_Id_t;

typedef struct Qor_Cyclor_Fvm_Freshness_t {
  uint32_t flags; /* none */
  uint32_t id;
  uint64_t value;
} Qor_Cyclor_Fvm_Freshness_t;

/* out[0]: bit 0 of the firmware's first word; out[1-3]: its three counters. */
QOR_API uint32_t Qor_Cyclor_SecOc_GetVerificationStat(uint32_t port, const Qor_Cyclor_Fvm_Id_t *pdu, uint32_t out[4]);
QOR_API uint32_t Qor_Cyclor_Fvm_StartCommunication(uint32_t port, const Qor_Cyclor_Fvm_Id_t *id);
QOR_API uint32_t Qor_Cyclor_Fvm_StopCommunication(uint32_t port, const Qor_Cyclor_Fvm_Id_t *id);
/* freshness[0], [1]: the low and the high word of the value. */
QOR_API uint32_t Qor_Cyclor_Fvm_GetFreshness(uint32_t port, const Qor_Cyclor_Fvm_Id_t *id, uint32_t freshness[2]);
QOR_API uint32_t Qor_Cyclor_Fvm_SetFreshness(uint32_t port, const Qor_Cyclor_Fvm_Freshness_t *freshness);

/* ---- time bases at run time (command 46): time-base ids 0-127, at most 3 user data bytes ---- */
typedef struct Qor_Cyclor_TimeSync_Selector_t {
  uint32_t flags; /* none (the initial value: bits 0-2) */
  uint8_t domain;
  uint8_t reserved;
  uint16_t timeBaseId;
} Qor_Cyclor_TimeSync_Selector_t;

/* A time and its user data, as the getters fill it (at most 3 user data bytes; those beyond the length are 0). */
typedef struct Qor_Cyclor_TimeSync_Time_t {
  uint64_t seconds;
  uint32_t nanoseconds;
  uint8_t userDataLength;
  uint8_t userByte0;
  uint8_t userByte1;
  uint8_t reserved0;
  uint8_t userData[3];
  uint8_t reserved1;
} Qor_Cyclor_TimeSync_Time_t;

/* What the setters send: 28 + userDataLength bytes (at most 3: "UserDataLength has to be between 0..3"). */
typedef struct Qor_Cyclor_TimeSync_GlobalTime_t {
  Qor_Cyclor_TimeSync_Selector_t selector;
  uint64_t seconds;
  uint32_t nanoseconds;
  uint16_t userDataLength;
  uint8_t userByte0;
  uint8_t userByte1;
  uint8_t userData[4];
} Qor_Cyclor_TimeSync_GlobalTime_t;

typedef struct Qor_Cyclor_TimeSync_Rate_t {
  Qor_Cyclor_TimeSync_Selector_t selector;
  uint32_t value;
} Qor_Cyclor_TimeSync_Rate_t;

QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetCurrentTime(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                                       Qor_Cyclor_TimeSync_Time_t *time);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_SetGlobalTime(uint32_t port, const Qor_Cyclor_TimeSync_GlobalTime_t *value);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_UpdateGlobalTime(uint32_t port, const Qor_Cyclor_TimeSync_GlobalTime_t *value);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_SetOffset(uint32_t port, const Qor_Cyclor_TimeSync_GlobalTime_t *value);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetOffset(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                                  Qor_Cyclor_TimeSync_Time_t *time);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetRateDeviation(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                                         uint32_t *rateDeviation);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_SetRateCorrection(uint32_t port, const Qor_Cyclor_TimeSync_Rate_t *rate);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetTimeLeap(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                                    uint64_t *timeLeap);
/* The firmware's four status bytes. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetStatus(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                                  uint8_t status[4]);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_TrigTimeTransmission(uint32_t port,
                                                             const Qor_Cyclor_TimeSync_Selector_t *selector);
/* The firmware's four counter bytes. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetUpdateCounter(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                                         uint8_t counter[4]);

QOR_END_DECLS

#endif
