/* SENT receivers and transmitters of an I/O controller. The library checks flags, reserved fields and the enumerations
 * named here; every other value goes to the firmware as it is. Channels and monitors are the firmware's numbers. */
#ifndef QOR_IO_SENT_H
#define QOR_IO_SENT_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Receiver: flags bits 0 to 4; serial message formats 0 to 2, CRC modes 0 to 2, pause modes 0 and 1. */
#define QOR_IO_SENT_RECEIVER_FLAGS 0x1Fu
#define QOR_IO_SENT_RECEIVER_MOST_SERIAL_MSG_FORMAT 2u
#define QOR_IO_SENT_RECEIVER_MOST_CRC_MODE 2u
#define QOR_IO_SENT_RECEIVER_MOST_PAUSE_MODE 1u
/* Receiver property ids 0 to 4, monitor property ids 0 and 1. */
#define QOR_IO_SENT_RECEIVER_MOST_PROPERTY_ID 4u
#define QOR_IO_SENT_MONITOR_MOST_PROPERTY_ID 1u
/* Monitor configuration flags: bits 0 to 2. */
#define QOR_IO_SENT_MONITOR_FLAGS 0x7u

typedef struct Qor_Io_Sent_Receiver_Config_t {
  uint32_t flags;          /* +0 QOR_IO_SENT_RECEIVER_FLAGS */
  uint8_t serialMsgFormat; /* +4 */
  uint8_t crcMode;         /* +5 */
  uint8_t pauseMode;       /* +6 */
  uint8_t setting7;        /* +7 */
  uint32_t setting8;       /* +8 */
  uint16_t setting12;      /* +12 */
  uint16_t reserved;       /* +14 0 */
} Qor_Io_Sent_Receiver_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Sent_Receiver_Config_t) == 16, "a SENT receiver configuration is 16 bytes");

typedef struct Qor_Io_Sent_Monitor_Config_t {
  uint32_t flags; /* +0 QOR_IO_SENT_MONITOR_FLAGS */
  uint32_t value; /* +4 */
} Qor_Io_Sent_Monitor_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Sent_Monitor_Config_t) == 8, "a SENT monitor configuration is 8 bytes");

/* A received frame as the firmware records it. The library sets QOR_IO_SENT_MONITOR_ITEMS_DROPPED in the status of
 * the last item it returns when the caller's capacity was reached while the answer held more items: those are
 * gone. */
#define QOR_IO_SENT_MONITOR_ITEMS_DROPPED 0x80u

typedef struct Qor_Io_Sent_Monitor_Item_t {
  uint8_t head[12]; /* +0 */
  uint8_t status;   /* +12 bit 7: QOR_IO_SENT_MONITOR_ITEMS_DROPPED */
  uint8_t tail[7];  /* +13 */
} Qor_Io_Sent_Monitor_Item_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Sent_Monitor_Item_t) == 20, "a SENT monitor item is 20 bytes");

/* The most items one monitor read returns: a caller that asks for all of them (capacity 0) needs room for these. */
#define QOR_IO_SENT_MONITOR_MOST_ITEMS 1637u

/* Transmitter: flags 0. Serial message formats 0 to 2, pause modes 0 to 2, the other modes 0 and 1. */
typedef struct Qor_Io_Sent_Transmitter_Config_t {
  uint32_t flags;                  /* +0 0 */
  uint8_t serialMsgFormat;         /* +4 */
  uint8_t enhancedSerialMsgConfig; /* +5 */
  uint8_t crcMode;                 /* +6 */
  uint8_t txMode;                  /* +7 */
  uint8_t msgTxMode;               /* +8 */
  uint8_t pulseMode;               /* +9 */
  uint8_t pauseMode;               /* +10 */
  uint8_t setting11;               /* +11 */
  uint32_t setting12;              /* +12 */
  uint32_t setting16;              /* +16 */
  uint32_t setting20;              /* +20 */
} Qor_Io_Sent_Transmitter_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Sent_Transmitter_Config_t) == 24, "a SENT transmitter configuration is 24 bytes");

/* Sending: flags bit 0 goes to the firmware. */
#define QOR_IO_SENT_SEND_FLAGS 0x1u

typedef struct Qor_Io_Sent_Transmitter_Data_t {
  uint32_t flags;      /* +0 QOR_IO_SENT_SEND_FLAGS */
  uint8_t dataByte;    /* +4 */
  uint8_t reserved[3]; /* +5 0 */
  uint32_t dataWord;   /* +8 */
} Qor_Io_Sent_Transmitter_Data_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Sent_Transmitter_Data_t) == 12, "SENT transmitter data are 12 bytes");

typedef struct Qor_Io_Sent_Transmitter_Msg_t {
  uint32_t flags;       /* +0 QOR_IO_SENT_SEND_FLAGS */
  uint8_t messageByte;  /* +4 */
  uint8_t reserved;     /* +5 0 */
  uint16_t messageWord; /* +6 */
} Qor_Io_Sent_Transmitter_Msg_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Sent_Transmitter_Msg_t) == 8, "a SENT transmitter message is 8 bytes");

QOR_API uint32_t Qor_Io_Sent_Receiver_Reset(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Io_Sent_Receiver_Init(uint32_t port, uint8_t channel, const Qor_Io_Sent_Receiver_Config_t* config);
QOR_API uint32_t Qor_Io_Sent_Receiver_Enable(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Io_Sent_Receiver_Disable(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Io_Sent_Receiver_Property_GetById(uint32_t port, uint8_t channel, uint16_t propertyId,
                                                       uint32_t* value);
QOR_API uint32_t Qor_Io_Sent_Receiver_Property_SetById(uint32_t port, uint8_t channel, uint16_t propertyId,
                                                       uint32_t value);

QOR_API uint32_t Qor_Io_Sent_Receiver_Monitor_Init(uint32_t port, uint8_t channel, uint8_t monitor,
                                                   const Qor_Io_Sent_Monitor_Config_t* config);
QOR_API uint32_t Qor_Io_Sent_Receiver_Monitor_Start(uint32_t port, uint8_t channel, uint8_t monitor);
QOR_API uint32_t Qor_Io_Sent_Receiver_Monitor_Stop(uint32_t port, uint8_t channel, uint8_t monitor);
/* Takes the items the monitor holds. *count: the capacity of items in (0: no limit, items must then hold
 * QOR_IO_SENT_MONITOR_MOST_ITEMS), the items returned out (0 on failure). */
QOR_API uint32_t Qor_Io_Sent_Receiver_Monitor_Read(uint32_t port, uint8_t channel, uint8_t monitor, uint32_t* count,
                                                   Qor_Io_Sent_Monitor_Item_t* items);
QOR_API uint32_t Qor_Io_Sent_Receiver_Monitor_Property_GetById(uint32_t port, uint8_t channel, uint8_t monitor,
                                                               uint16_t propertyId, uint32_t* value);
QOR_API uint32_t Qor_Io_Sent_Receiver_Monitor_Property_SetById(uint32_t port, uint8_t channel, uint8_t monitor,
                                                               uint16_t propertyId, uint32_t value);

QOR_API uint32_t Qor_Io_Sent_Transmitter_Reset(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Io_Sent_Transmitter_Init(uint32_t port, uint8_t channel,
                                              const Qor_Io_Sent_Transmitter_Config_t* config);
/* Fast-channel data. */
QOR_API uint32_t Qor_Io_Sent_Transmitter_SendData(uint32_t port, uint8_t channel,
                                                  const Qor_Io_Sent_Transmitter_Data_t* data);
/* A serial message. */
QOR_API uint32_t Qor_Io_Sent_Transmitter_SendMsg(uint32_t port, uint8_t channel,
                                                 const Qor_Io_Sent_Transmitter_Msg_t* message);

QOR_END_DECLS

#endif
