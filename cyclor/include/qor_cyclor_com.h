/* libqor_api_cyclor: the configuration of the firmware's COM module and COM at run time.
 *
 * A configuration operation takes the caller's record, checks it (the flags word first: bits the record does not
 * know give 0x20A0006; reserved fields must be zero: 0x20A0005; enumerations in their ranges) and sends it to COM
 * under its configuration id. Records are little endian; fields are listed below as offset:width, "res" marks reserved
 * fields, "-" bytes that the library does not read and sends as zero. The meaning of unnamed fields is COM's own. */
#ifndef QOR_CYCLOR_COM_H
#define QOR_CYCLOR_COM_H

#include "qor_cyclor_types.h"

QOR_BEGIN_DECLS

/* ---- COM configuration (module 0) ---- */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_MaxNumber(uint32_t port, uint32_t number);     /* id 0 */
QOR_API uint32_t Qor_Cyclor_Com_RxPdu_MaxNumber(uint32_t port, uint32_t number);     /* id 1 */
QOR_API uint32_t Qor_Cyclor_Com_PduGroup_MaxNumber(uint32_t port, uint32_t number);  /* id 4 */
QOR_API uint32_t Qor_Cyclor_Com_Signal_MaxNumber(uint32_t port, uint32_t number);    /* id 10 */

/* id 2, 24 bytes: 0:4 flags (none); 4:4; 8:4; 12:1 PDU type (0-1); 13:1; 14:1 clear-update-bit mode (0-2); 15:1 res;
 * 16:4; 20:4. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Config(uint32_t port, const void* record);
/* id 3, 24 bytes: 0:4 flags (none); 4:4; 8:4; 12:1 PDU type; 13:3 res; 16:4; 20:4 -. */
QOR_API uint32_t Qor_Cyclor_Com_RxPdu_Config(uint32_t port, const void* record);
/* id 5, 20 + 4 (a + b + c) bytes: 0:4 flags (none); 4:4; 8:4 a; 12:4 b; 16:4 c; then a + b + c u32 ids. */
QOR_API uint32_t Qor_Cyclor_Com_PduGroup_Config(uint32_t port, const void* record);
/* ids 6 and 7, 24 bytes: 0:4 flags (none); 4:4; 8:1 transmission mode (0-3); 9:1; 10:2 res; 12:4; 16:4; 20:4. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_TxMode_True(uint32_t port, const void* record);
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_TxMode_False(uint32_t port, const void* record);
/* id 8, 20 bytes: 0:4 flags (none); 4:4; 8:4; 12:8 -. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_PduCounter(uint32_t port, const void* record);
/* id 9, 48 bytes: 0:4 flags (bits 0, 1); 4:4; 8:4; 12:2; 14:2; 16:8; 24:8; 32:1 endianness (0-2); 33:1 signal type
 * (0-12); 34:1 transfer property (0-4); 35:1 res; 36:2; 38:2 res; 40:4; 44:4 (sent with flag bit 1 only). */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Signal(uint32_t port, const void* record);
/* id 11, 16 bytes: 0:4 flags (none); 4:4; 8:1 signal type; 9:1 signal length type (0-2); 10:2 res; 12:4. */
QOR_API uint32_t Qor_Cyclor_Com_Signal_Config(uint32_t port, const void* record);
/* ids 12 and 17, 36 bytes: 0:4 flags (bits 0, 1); 4:16; 20:16 -. */
QOR_API uint32_t Qor_Cyclor_Com_Signal_TxPduSignal_Mapping(uint32_t port, const void* record);
QOR_API uint32_t Qor_Cyclor_Com_Signal_RxPduSignal_Mapping(uint32_t port, const void* record);
/* id 13, 48 bytes: 0:4 flags (bits 0, 1); 4:4; 8:4; 12:2; 14:2; 16:16; 32:1 endianness; 33:1 signal type; 34:2; 36:4;
 * 40:4; 44:4 (sent with flag bit 1 only). */
QOR_API uint32_t Qor_Cyclor_Com_RxPdu_Signal(uint32_t port, const void* record);
/* id 14, 16 bytes: 0:4 flags (none); 4:4; 8:4; 12:1 transfer property; 13:3 res. */
QOR_API uint32_t Qor_Cyclor_Com_PduGateway_Mapping_Config(uint32_t port, const void* record);
/* id 15, 40 bytes: 0:4 flags (bits 0, 1); 4:16; 20:4 -; 24:16. */
QOR_API uint32_t Qor_Cyclor_Com_SignalGateway_Mapping_Config(uint32_t port, const void* record);
/* id 16: 0:4 flags (bits 0, 1); 4:4; 8:4; 12:1 checksum mode; 13:1; 14:2 res; then by mode:
 *   0, 1, 2, 8: nothing (16 bytes)
 *   16: 16:1 n; 17:3 res; n data bytes (20 + n)
 *   17: 16:1; 17:3 res; 20:12; 32:1 a; 33:1 b; 34:2 res; a + b data bytes (36 + a + b)
 *   18: 16:2 (its high byte is n); 18:2 res; 20:12; 32:4 res; n data bytes (36 + n)
 *   21: 16:2; 18:1 endianness; 19:1 res; 20:12; 32:1; 33:3 res; 36:16; 52:4 (56)
 *   22: 16:4; 20:2; 22:2 res (24)
 *   23: 16:4; 20:7; 27:1 res (28) */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Checksum_Config(uint32_t port, const void* record);
/* id 21, 24 bytes: 0:4 flags (none); five u32. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_PduCounter_Increment(uint32_t port, const void* record);
/* id 22, 20 bytes: 0:4 flags (none); 4:4; 8:4; 12:1 mode (0-1); 13:3 res; 16:4. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Checksum_Error(uint32_t port, const void* record);
/* id 23, 20 bytes: 0:4 flags (bit 0); 4:4; 8:1 mode (0-1); 9:3 res; 12:4; 16:4. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Transmit_Error(uint32_t port, const void* record);
/* id 24, 16 + n bytes: 0:4 flags (none); 4:4; 8:4; 12:4 n (at most 255); n bytes. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Checksum_IncludedBytes(uint32_t port, const void* record);
/* id 25, 64 bytes: 0:4 flags (bits 0-7); 4:4; 8:4; 12:1 ramp type (0-1); 13:1 ramp direction (0-1); 14:1; 15:1; 16:32;
 * 48:4; 52:4; 56:4; 60:4 res. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Ramp_Config(uint32_t port, const void* record);
/* id 30: 0:4 flags (none); 4:4; 8:4; 12:1 wrapper type; 13:3 res. Types 0 and 1: 16 bytes. Type 2 ("Custom1"): 16:4
 * flags (none); 20:1 n; 21:1; 22:2 res; n u32 values (24 + 4 n). */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Checksum_Wrapper(uint32_t port, const void* record);
/* id 31, 56 bytes: 0:4 flags (none); 4:4; 8:4; 12:1 algorithm (0-7); 13:3 res; 16:32; 48:4 offset; 52:4 period
 * (algorithm 7: period 2 to 4,294,967,294, offset below the period). */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Signal_Filter_Config(uint32_t port, const void* record);
/* id 26, 16 bytes: 0:4 flags (bit 0); 4:4; 8:4; 12:2; 14:1 transfer property; 15:1 res. */
QOR_API uint32_t Qor_Cyclor_SignalGroup_TxPdu_Config(uint32_t port, const void* record);
/* id 27, 20 bytes: 0:4 flags (bit 0); 4:16. */
QOR_API uint32_t Qor_Cyclor_SignalGroup_TxPdu_Mapping(uint32_t port, const void* record);
/* id 28, 16 bytes: 0:4 flags (bits 0, 1); 4:4; 8:4; 12:2; 14:2 res. */
QOR_API uint32_t Qor_Cyclor_SignalGroup_RxPdu_Config(uint32_t port, const void* record);
/* id 29, 20 bytes: 0:4 flags (bits 0-2); 4:16. */
QOR_API uint32_t Qor_Cyclor_SignalGroup_RxPdu_Mapping(uint32_t port, const void* record);

/* Transfer property 0-4, unchanged. */
QOR_API uint32_t Qor_Cyclor_Com_Translate_TransferProperty_Api2Fw(uint32_t port, uint32_t value, uint8_t* out);

/* ---- COM at run time ---- */
/* A ramp of Qor_Cyclor_Com_TxPdu_Ramp_Control (12 bytes); mode 0 or 1. */
typedef struct Qor_Cyclor_Com_TxPdu_RampControl_t {
  uint32_t value0;
  uint32_t value1;
  uint8_t mode;
  uint8_t reserved[3];
} Qor_Cyclor_Com_TxPdu_RampControl_t;

/* The longest Tx PDU that the write and the signal write take. */
#define QOR_CYCLOR_MAX_TXPDU_DATA 4068u
#define QOR_CYCLOR_MAX_SIGNAL_WRITE_DATA 32748u

QOR_API uint32_t Qor_Cyclor_Com_Init(uint32_t port);
QOR_API uint32_t Qor_Cyclor_Com_DeInit(uint32_t port);
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Send(uint32_t port, uint32_t pduId);
/* Flags: bit 0. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Write(uint32_t port, uint32_t flags, uint32_t pduId, uint32_t length,
                                            const uint8_t* data);
/* *size: room in, PDU length out; a longer PDU fills the room and gives 0x20A0009. Flags: bit 0. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Read(uint32_t port, uint32_t flags, uint32_t pduId, uint32_t* size,
                                           void* data);
/* Property ids 0, 1 and 2. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Property_SetById(uint32_t port, uint32_t pduId, uint32_t propertyId,
                                                       uint32_t value);
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Property_GetById(uint32_t port, uint32_t pduId, uint32_t propertyId,
                                                       uint32_t* value);
/* At most 255 ramps (more are refused with 0x20A0005). Flags: none. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Ramp_Control(uint32_t port, uint32_t flags, uint32_t count,
                                                   const Qor_Cyclor_Com_TxPdu_RampControl_t* ramps);
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Signal_Write(uint32_t port, uint32_t pduId, uint32_t signalId,
                                                   uint32_t length, const uint8_t* data);
/* Raw signal data, past the host's signal table. */
QOR_API uint32_t Qor_Cyclor_Com_Signal_WriteSignal(uint32_t port, uint16_t signalId, uint16_t length,
                                                   const uint8_t* data);
QOR_API uint32_t Qor_Cyclor_SignalGroup_TxPdu_Write(uint32_t port, const uint32_t ids[2]);
QOR_API uint32_t Qor_Cyclor_SignalGroup_RxPdu_Read(uint32_t port, const uint32_t ids[2]);

/* ---- COM signal monitors ----
 * The firmware records every change of a monitor's signals; the library fetches the recorded items and hands them out
 * one by one, in order. Items of an answer that do not fit in it, or that name a signal the monitor does not have,
 * are reported once after the good ones: 0x20A0003 or 0x20A0008 with the number dropped. */
typedef struct Qor_Cyclor_Com_SignalMonitor_Config_t {
  uint32_t flags; /* bit 0 */
  uint32_t word1;
  uint32_t word2;
  uint32_t word3;
  uint16_t signalCount; /* at most (the port's maximum parameter length - 24) / 8 */
  uint16_t reserved;
} Qor_Cyclor_Com_SignalMonitor_Config_t;

/* flags: bit 0 record a time stamp, bit 1 deliver the physical value. */
typedef struct Qor_Cyclor_Com_SignalMonitor_Entry_t {
  uint16_t signalId;
  uint16_t reserved;
  uint32_t flags;
} Qor_Cyclor_Com_SignalMonitor_Entry_t;

/* flags: none; for the deletion bit 0 means every monitor of the port. */
typedef struct Qor_Cyclor_Com_SignalMonitor_Handle_t {
  uint32_t flags;
  uint32_t monitorId;
} Qor_Cyclor_Com_SignalMonitor_Handle_t;

/* status: bits 0-1 the item's status, bit 2 physical value, bit 3 time stamp present (else timeStamp is 0). */
#pragma pack(push, 4)
typedef struct Qor_Cyclor_Com_SignalMonitor_DataHeader_t {
  uint32_t monitorId;
  uint16_t signalId;
  uint16_t reserved;
  uint64_t timeStamp;
  uint32_t status;
} Qor_Cyclor_Com_SignalMonitor_DataHeader_t;
#pragma pack(pop)

/* size: the bytes the next data call delivers. */
typedef struct Qor_Cyclor_Com_SignalMonitor_Info_t {
  uint32_t monitorId;
  uint16_t signalId;
  uint16_t reserved;
  uint32_t size;
} Qor_Cyclor_Com_SignalMonitor_Info_t;

/* The signals must be in the port's signal table (0x20A0003 otherwise, and no monitor is made). */
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_Config(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Config_t* config,
                                                     const Qor_Cyclor_Com_SignalMonitor_Entry_t* signals,
                                                     uint32_t* monitorId);
/* out: the firmware's words 1, 0, 2 and 3 of its answer. */
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_Start(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                    uint32_t out[4]);
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_Stop(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                   uint32_t out[4]);
/* The next item without taking it; 0x20A000E when the firmware has none. */
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_GetSignalInfo(uint32_t port,
                                                            const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                            Qor_Cyclor_Com_SignalMonitor_Info_t* info);
/* Takes the next item: *size room in, value size out (0x20A0009 and the item kept when the room is smaller). */
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_GetSignalData(uint32_t port,
                                                            const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                            Qor_Cyclor_Com_SignalMonitor_DataHeader_t* header,
                                                            uint32_t* size, void* value);
/* Skips the next item (fetching when none is left, which is all the call does then). */
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_SwitchToNextSignal(uint32_t port,
                                                                 const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle);
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_Delete(uint32_t port,
                                                     const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle);

QOR_END_DECLS

#endif
