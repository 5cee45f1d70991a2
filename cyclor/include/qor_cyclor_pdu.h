/* libqor_api_cyclor: the port's PDUs and ComManager users, as the RBS file describes them, PDU group control and
 * communication modes. */
#ifndef QOR_CYCLOR_PDU_H
#define QOR_CYCLOR_PDU_H

#include "qor_cyclor_types.h"
#include "qor_xml.h"

QOR_BEGIN_DECLS

/* A PDU's flags: bit 0 transmitted ("Tx"), bit 1 the bus type is known (and a lookup key's bus type counts). */
#define QOR_CYCLOR_PDU_TRANSMITTED 0x1u
#define QOR_CYCLOR_PDU_BUS_KNOWN 0x2u

/* A PDU (544 bytes); also the key of a lookup. Bus type: 0 CAN, 1 LIN, 2 FlexRay, 3 Ethernet, 4 unknown. */
typedef struct Qor_Cyclor_Pdu_Info_t {
  char name[256];
  char ecuName[256];
  uint32_t controllerId;
  uint32_t comId;
  uint32_t flags;
  uint8_t busType;
  uint8_t reserved0[3];
  uint8_t reserved1[16];
} Qor_Cyclor_Pdu_Info_t;

/* A signal that a PDU carries (288 bytes). */
typedef struct Qor_Cyclor_Pdu_SignalInfo_t {
  char name[256];
  uint32_t pduSignalId;
  uint32_t bitPosition;
  uint8_t reserved[24];
} Qor_Cyclor_Pdu_SignalInfo_t;

/* A PDU group and what to do with it (bits 0-3). */
typedef struct Qor_Cyclor_Pdu_GroupControl_t {
  uint32_t groupId;
  uint32_t flags;
} Qor_Cyclor_Pdu_GroupControl_t;

/* Loads the "Pdu" elements of an RBS file's XML section into the port's table. */
QOR_API uint32_t Qor_Cyclor_Pdu_Config(uint32_t port, Qor_Xml_Document_t document);
/* Clears every port's table; the library does so when it loads. */
QOR_API void Qor_Cyclor_Pdu_Init(void);
QOR_API void Qor_Cyclor_Pdu_ResetPduBuffer(uint32_t port);
QOR_API uint32_t Qor_Cyclor_Pdu_NumberOfPdus_Get(uint32_t port, uint32_t* count);
/* Lists: *count is the room in and the total out; a room of 0, or one that runs out, gives 0x20A0009 with the
 * entries that fit written and *count unchanged. */
QOR_API uint32_t Qor_Cyclor_Pdu_PduList_Get(uint32_t port, uint32_t* count, Qor_Cyclor_Pdu_Info_t* list);
/* The first PDU of that controller, name and ECU name. */
QOR_API uint32_t Qor_Cyclor_Pdu_PduInfo_Get(uint32_t port, const char* name, const char* ecuName, uint32_t controllerId,
                                            Qor_Cyclor_Pdu_Info_t* info);
QOR_API uint32_t Qor_Cyclor_Pdu_NumberOfIncludedSignals_Get2(uint32_t port, const Qor_Cyclor_Pdu_Info_t* key,
                                                             uint32_t* count);
QOR_API uint32_t Qor_Cyclor_Pdu_NumberOfIncludedSignals_Get(uint32_t port, const char* name, const char* ecuName,
                                                            uint32_t controllerId, uint32_t* count);
QOR_API uint32_t Qor_Cyclor_Pdu_IncludedSignals_Get2(uint32_t port, const Qor_Cyclor_Pdu_Info_t* key, uint32_t* count,
                                                     Qor_Cyclor_Pdu_SignalInfo_t* list);
QOR_API uint32_t Qor_Cyclor_Pdu_IncludedSignals_Get(uint32_t port, const char* name, const char* ecuName,
                                                    uint32_t controllerId, uint32_t* count,
                                                    Qor_Cyclor_Pdu_SignalInfo_t* list);
QOR_API uint32_t Qor_Cyclor_Pdu_PduGroupControl(uint32_t port, uint32_t count,
                                                const Qor_Cyclor_Pdu_GroupControl_t* entries);

/* ---- ComManager users ---- */
/* A user (264 bytes). */
typedef struct Qor_Cyclor_ComManager_User_t {
  char name[256];
  uint32_t userId;
  uint32_t reserved;
} Qor_Cyclor_ComManager_User_t;

/* A bus a user is mapped to (4 bytes): bus type 0-3, two bytes for the ComManager, one reserved. */
typedef struct Qor_Cyclor_ComManager_Mapping_t {
  uint8_t busType;
  uint8_t value0;
  uint8_t value1;
  uint8_t reserved;
} Qor_Cyclor_ComManager_Mapping_t;

/* Communication modes: 1, 2, 3. */
QOR_API uint32_t Qor_Cyclor_ComManager_Config(uint32_t port, Qor_Xml_Document_t document);
QOR_API void Qor_Cyclor_ComManager_Init(void);
QOR_API void Qor_Cyclor_ComManager_ResetUserBuffer(uint32_t port);
/* Adds a user of a new name (at most 255 characters); its id, the number of users before it, goes to *userId.
 * Flags: none. */
QOR_API uint32_t Qor_Cyclor_ComManager_User_Config(uint32_t port, uint32_t flags, const char* userName,
                                                   uint32_t mappingCount,
                                                   const Qor_Cyclor_ComManager_Mapping_t* mappings, uint32_t* userId);
QOR_API uint32_t Qor_Cyclor_ComManager_NumberOfUsers_Get(uint32_t port, uint32_t* count);
QOR_API uint32_t Qor_Cyclor_ComManager_UserList_Get(uint32_t port, uint32_t* count, Qor_Cyclor_ComManager_User_t* list);
QOR_API uint32_t Qor_Cyclor_ComManager_UserId_Get(uint32_t port, const char* name, uint32_t* userId);
/* Flags bit 0: for every user of the port instead of userId. */
QOR_API uint32_t Qor_Cyclor_ComManager_ComMode_Request(uint32_t port, uint32_t flags, uint32_t userId, uint8_t mode);
QOR_API uint32_t Qor_Cyclor_ComManager_ComMode_GetCurrent(uint32_t port, uint32_t userId, uint8_t* mode);
QOR_API uint32_t Qor_Cyclor_ComManager_ComMode_GetRequested(uint32_t port, uint32_t userId, uint8_t* mode);

QOR_END_DECLS

#endif
