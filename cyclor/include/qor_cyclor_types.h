/* libqor_api_cyclor: error codes and the enumerations that its headers share. */
#ifndef QOR_CYCLOR_TYPES_H
#define QOR_CYCLOR_TYPES_H

#include "qor_types.h"

QOR_BEGIN_DECLS

#define QOR_CYCLOR_ERR_WRONG_INTERFACE_TYPE 0x20A0001u
#define QOR_CYCLOR_ERR_NOT_ENOUGH_MEMORY 0x20A0002u
#define QOR_CYCLOR_ERR_CONFIGURATION 0x20A0003u
#define QOR_CYCLOR_ERR_FILE_NOT_FOUND 0x20A0004u
#define QOR_CYCLOR_ERR_INVALID_PARAMETER 0x20A0005u
#define QOR_CYCLOR_ERR_UNKNOWN_FLAG 0x20A0006u
#define QOR_CYCLOR_ERR_UNKNOWN_MODE 0x20A0007u
#define QOR_CYCLOR_ERR_SIGNAL_NOT_FOUND 0x20A0008u
#define QOR_CYCLOR_ERR_BUFFER_TOO_SMALL 0x20A0009u
#define QOR_CYCLOR_ERR_INVALID_VALUE_SIZE 0x20A000Au
#define QOR_CYCLOR_ERR_FILE 0x20A000Bu
#define QOR_CYCLOR_ERR_USER_NOT_FOUND 0x20A000Cu
#define QOR_CYCLOR_ERR_PDU_NOT_FOUND 0x20A000Du
#define QOR_CYCLOR_ERR_NO_DATA 0x20A000Eu

/* The firmware's software modules. */
typedef uint8_t Cyclor_Param_SoftwareModule_t;
/* Each value is passed as the module number when a record is sent (configureNumber, configById,
   configRule), so the explicit values, gaps at 6 and 9 included, must stay as they are; all of
   them fit the uint8_t of Cyclor_Param_SoftwareModule_t. */
enum {
  /* COM records use module 0: com_records.cpp builds every COM rule with it, and the COM maximum
     numbers are sent under it. */
  Cyclor_Module_Com = 0,
  Cyclor_Module_PduRouter = 1,
  Cyclor_Module_CanIf = 2,
  Cyclor_Module_PduMux = 3,
  Cyclor_Module_ComManager = 4,
  Cyclor_Module_CanNm = 5,
  Cyclor_Module_FlexRayIf = 7,
  Cyclor_Module_FlexRayNm = 8,
  Cyclor_Module_PduMux2 = 10,
  Cyclor_Module_SoAd = 11,
  Cyclor_Module_UdpNm = 12,
  Cyclor_Module_SecOC = 13,
  Cyclor_Module_Csm = 14,
  Cyclor_Module_Fvm = 15,
  Cyclor_Module_BroadcastTpC1 = 16,
  Cyclor_Module_EthIf = 17,
  Cyclor_Module_TimeSyncMgr = 18,
  Cyclor_Module_CanTimeSync = 19
};

/* 0, 1 or 2, passed to the firmware unchanged. */
typedef uint32_t Qor_Cyclor_Endianness_t;
/* 0 CAN, 1 LIN, 2 FlexRay, 3 Ethernet. */
typedef uint32_t Qor_Cyclor_BusType_t;
/* Same width as Qor_Cyclor_BusType_t, so a value converts between the two without loss. */
typedef uint32_t Cyclor_Param_BusType_t;

QOR_END_DECLS

#endif
