/* SPI channels of kind A with their monitors. The settings go to the firmware as they are. The monitor commands carry
 * the port's monitor instance (Qor_Monitor_InstanceId_Set). */
#ifndef QOR_IO_SPI_H
#define QOR_IO_SPI_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Channel configuration flags: bits 0 and 1. */
#define QOR_IO_SPI_FLAGS 0x3u

typedef struct Qor_Io_Spi_A_Config_t {
  uint32_t flags;       /* +0 QOR_IO_SPI_FLAGS */
  uint8_t setting4;     /* +4 */
  uint8_t setting5;     /* +5 */
  uint8_t setting6;     /* +6 */
  uint8_t reserved;     /* +7 0 */
  uint32_t settingWord; /* +8 */
} Qor_Io_Spi_A_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Spi_A_Config_t) == 12, "an SPI configuration is 12 bytes");

typedef struct Qor_Io_Spi_A_Monitor_Config_t {
  uint32_t flags;       /* +0 0 */
  uint32_t monitorWord; /* +4 */
  uint8_t monitorByte;  /* +8 */
  uint8_t reserved[3];  /* +9 0 */
} Qor_Io_Spi_A_Monitor_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Spi_A_Monitor_Config_t) == 12, "an SPI monitor configuration is 12 bytes");

/* A recorded transfer: the firmware's first 19 bytes, then 1 or 0; the last four bytes are not written. */
typedef struct Qor_Io_Spi_A_Monitor_Item_t {
  uint8_t data[19];  /* +0 */
  uint8_t flag;      /* +19 1 or 0 */
  uint8_t unused[4]; /* +20 */
} Qor_Io_Spi_A_Monitor_Item_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Spi_A_Monitor_Item_t) == 24, "an SPI monitor item is 24 bytes");

QOR_API uint32_t Qor_Io_Spi_A_Reset(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Io_Spi_A_Init(uint32_t port, uint8_t channel, const Qor_Io_Spi_A_Config_t* config);
QOR_API uint32_t Qor_Io_Spi_A_Monitor_Reset(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Io_Spi_A_Monitor_Init(uint32_t port, uint8_t channel, const Qor_Io_Spi_A_Monitor_Config_t* config);
/* *flags must be 0. */
QOR_API uint32_t Qor_Io_Spi_A_Monitor_Start(uint32_t port, uint8_t channel, const uint32_t* flags);
QOR_API uint32_t Qor_Io_Spi_A_Monitor_Stop(uint32_t port, uint8_t channel, const uint32_t* flags);
/* flags must be 0. *count: the most items to take in (items holds them), the items taken out; *status: the
 * firmware's status word. A firmware that answers with more items than asked for has the surplus dropped: "buffer too
 * small", with the items that fit returned. On other failures both are 0. */
QOR_API uint32_t Qor_Io_Spi_A_Monitor_Read(uint32_t port, uint8_t channel, uint32_t flags, uint16_t* count,
                                           uint16_t* status, Qor_Io_Spi_A_Monitor_Item_t* items);

QOR_END_DECLS

#endif
