/* UART channels of kind A with their monitors. The setting word goes to the firmware as it is. */
#ifndef QOR_IO_UART_H
#define QOR_IO_UART_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Parities 0, 1 and 2 reach the firmware as they are; every other value is the firmware's 3. */
#define QOR_IO_UART_OTHER_PARITY 3u

typedef struct Qor_Io_Uart_A_Config_t {
  uint32_t flags;       /* +0 0 */
  uint32_t settingWord; /* +4 */
  uint8_t parity;       /* +8 */
  uint8_t reserved[3];  /* +9 0 */
} Qor_Io_Uart_A_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Uart_A_Config_t) == 12, "a UART configuration is 12 bytes");

/* Monitor configuration flags: bits 0 and 1. */
#define QOR_IO_UART_MONITOR_FLAGS 0x3u

typedef struct Qor_Io_Uart_A_Monitor_Config_t {
  uint32_t flags;       /* +0 QOR_IO_UART_MONITOR_FLAGS */
  uint32_t monitorWord; /* +4 */
  uint32_t reserved;    /* +8 0 */
} Qor_Io_Uart_A_Monitor_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Uart_A_Monitor_Config_t) == 12, "a UART monitor configuration is 12 bytes");

/* Qor_Io_Uart_A_Monitor_Read: flags 1 takes the items with their time stamps; without, both time words are 0. */
#define QOR_IO_UART_MONITOR_WITH_TIME 1u

/* A byte on the line; status bits 0 and 1 as the firmware gives them. */
typedef struct __attribute__((packed)) Qor_Io_Uart_A_Monitor_Item_t {
  uint32_t timeWord0; /* +0 */
  uint32_t timeWord1; /* +4 */
  uint8_t data;       /* +8 */
  uint8_t status;     /* +9 */
} Qor_Io_Uart_A_Monitor_Item_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Uart_A_Monitor_Item_t) == 10, "a UART monitor item is 10 bytes");

QOR_API uint32_t Qor_Io_Uart_A_Reset(uint32_t port, uint8_t channel);
/* result: the two words of the firmware's answer (0 on failure). */
QOR_API uint32_t Qor_Io_Uart_A_Init(uint32_t port, uint8_t channel, const Qor_Io_Uart_A_Config_t* config,
                                    uint32_t result[2]);
QOR_API uint32_t Qor_Io_Uart_A_Monitor_Reset(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Io_Uart_A_Monitor_Init(uint32_t port, uint8_t channel,
                                            const Qor_Io_Uart_A_Monitor_Config_t* config);
/* *flags must be 0. */
QOR_API uint32_t Qor_Io_Uart_A_Monitor_Start(uint32_t port, uint8_t channel, const uint32_t* flags);
QOR_API uint32_t Qor_Io_Uart_A_Monitor_Stop(uint32_t port, uint8_t channel, const uint32_t* flags);
/* flags 0 or QOR_IO_UART_MONITOR_WITH_TIME. *count: the most items to take in (items holds them), the items taken
 * out; *status: the firmware's status word. A firmware that answers with more items than asked for has the surplus
 * dropped: "buffer too small", with the items that fit returned. On other failures both are 0. */
QOR_API uint32_t Qor_Io_Uart_A_Monitor_Read(uint32_t port, uint8_t channel, uint32_t flags, uint16_t* count,
                                            uint16_t* status, Qor_Io_Uart_A_Monitor_Item_t* items);

/* The firmware's number of a parity; never fails. */
QOR_API uint32_t Qor_Io_Uart_Translate_Parity_Api2Fw(int32_t parity, uint32_t* firmwareParity);

QOR_END_DECLS

#endif
