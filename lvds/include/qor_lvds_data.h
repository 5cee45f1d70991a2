/* libqor_api_lvds, the data channel of an LVDS link: its properties, register writes and reads, I2C, SPI and UART
 * transfers, and the emulated I2C slave whose devices and registers the controller answers on its own. Every function
 * checks the port (an LVDS interface whose commands the firmware executes) and its record before anything is sent;
 * an operation that takes time on the controller is waited for up to 2000 ms (0x2060012 after that). Results carry
 * what the controller reports, bounded by the record's room and by what arrived. The I2C status is passed on as the
 * controller gives it: a device that did not acknowledge is a successful call with its status. */
#ifndef QOR_LVDS_DATA_H
#define QOR_LVDS_DATA_H

#include <stddef.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

/* Data property ids 0 to 13; 0 is the data mode (0 to 2) that an I2C register file's playback switches. */
#define QOR_LVDS_DATA_PROPERTY_DATA_MODE 0u
#define QOR_LVDS_DATA_PROPERTY_LAST 13u

/* The most data bytes of a register block and of one transfer's bytes. */
#define QOR_LVDS_DATA_MAX_BYTES 255u
/* The most tx and rx bytes of a plain I2C transfer and of an SPI transfer. */
#define QOR_LVDS_DATA_MAX_SHORT_TRANSFER 8u

/* Register write flags: bits 0 and 1 pass to the chip access; bit 2 or 3 writes dataLength data bytes in place of
 * the single value. */
#define QOR_LVDS_REGISTER_FLAG_DATA 0x04u
#define QOR_LVDS_REGISTER_FLAG_DATA_ALT 0x08u

typedef struct __attribute__((packed)) Qor_Lvds_Data_RegisterWrite_t {
  uint32_t flags; /* 0 to 15 */
  uint16_t registerAddress;
  uint8_t device;
  uint8_t value;       /* written without flag bits 2 and 3 */
  uint32_t dataLength; /* 0 to 255 (the upper bytes are reserved, 0); with flag bit 2 or 3 */
  uint8_t data[QOR_LVDS_DATA_MAX_BYTES];
} Qor_Lvds_Data_RegisterWrite_t;
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Data_RegisterWrite_t, data) == 12, "register data at 12");

/* flags 0 to 7; with flag bit 2 a block of length bytes is read. */
typedef struct __attribute__((packed)) Qor_Lvds_Data_RegisterRead_t {
  uint32_t flags;
  uint16_t registerAddress;
  uint8_t device;
  uint8_t length;
} Qor_Lvds_Data_RegisterRead_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Data_RegisterRead_t) == 8, "a register read request is 8 bytes");

/* Without flag bit 2 the register's value, with it dataLength bytes of data. */
typedef struct __attribute__((packed)) Qor_Lvds_Data_RegisterReadResult_t {
  uint32_t reserved;
  uint8_t value;
  uint8_t dataLength;
  uint16_t reserved6;
  uint8_t data[QOR_LVDS_DATA_MAX_BYTES];
} Qor_Lvds_Data_RegisterReadResult_t;
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Data_RegisterReadResult_t, data) == 8, "read data at 8");

/* An I2C, SPI or UART transfer: txCount bytes sent, up to rxCount received. The byte at 6 is the device address
 * (I2C) or reserved (SPI, UART: 0); the byte at 7 is reserved (0). */
typedef struct __attribute__((packed)) Qor_Lvds_Data_Transfer_t {
  uint32_t flags;
  uint8_t txCount;
  uint8_t rxCount;
  uint8_t address;
  uint8_t reserved;
  uint8_t txData[QOR_LVDS_DATA_MAX_BYTES];
} Qor_Lvds_Data_Transfer_t;
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Data_Transfer_t, txData) == 8, "tx data at 8");

/* I2C and SPI results; status: the I2C status (0 for SPI). */
typedef struct __attribute__((packed)) Qor_Lvds_Data_TransferResult_t {
  uint32_t reserved;
  uint8_t status;
  uint8_t rxCount;
  uint16_t reserved6;
  uint8_t rxData[QOR_LVDS_DATA_MAX_BYTES];
} Qor_Lvds_Data_TransferResult_t;
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Data_TransferResult_t, rxData) == 8, "rx data at 8");

/* UART transfer flags: bit 0 and bit 1 select the mode; with bit 1 each received byte comes with a time stamp. */
#define QOR_LVDS_UART_FLAG_MODE_0 0x01u
#define QOR_LVDS_UART_FLAG_TIME_STAMPS 0x02u

/* A UART result: rxCount bytes from data; with flag bit 1, rxCount u64 time stamps first and the bytes after them. */
typedef struct __attribute__((packed)) Qor_Lvds_Data_UartResult_t {
  uint32_t reserved;
  uint8_t status; /* 0 */
  uint8_t rxCount;
  uint16_t reserved6;
  uint8_t data[QOR_LVDS_DATA_MAX_BYTES * 9];
} Qor_Lvds_Data_UartResult_t;
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Data_UartResult_t, data) == 8, "UART data at 8");

/* The emulated I2C slave: a device (flags 0 to 31 and setting pass to the controller) and its registers (flags 0 to
 * 3). Reserved fields are 0. */
typedef struct __attribute__((packed)) Qor_Lvds_Data_I2cSlaveDevice_t {
  uint32_t flags;
  uint8_t address;
  uint8_t setting;
  uint16_t reserved;
} Qor_Lvds_Data_I2cSlaveDevice_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Data_I2cSlaveDevice_t) == 8, "a slave device is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_Data_I2cSlaveRegister_t {
  uint32_t flags;
  uint8_t address;
  uint8_t reserved[3];
  uint16_t registerAddress;
  uint16_t value;
} Qor_Lvds_Data_I2cSlaveRegister_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Data_I2cSlaveRegister_t) == 12, "a slave register is 12 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_Data_I2cSlaveRegisterDelete_t {
  uint8_t address;
  uint8_t reserved;
  uint16_t registerAddress;
} Qor_Lvds_Data_I2cSlaveRegisterDelete_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Data_I2cSlaveRegisterDelete_t) == 4, "a slave register delete is 4 bytes");

/* *length: the room at value on entry, the value's length on return. */
QOR_API uint32_t Qor_Lvds_Common_Data_Property_SetById(uint32_t port, uint16_t id, uint16_t length, const void* value);
QOR_API uint32_t Qor_Lvds_Common_Data_Property_GetById(uint32_t port, uint16_t id, uint16_t* length, void* value);

QOR_API uint32_t Qor_Lvds_Common_Data_Register_Write(uint32_t port, const Qor_Lvds_Data_RegisterWrite_t* record);
QOR_API uint32_t Qor_Lvds_Common_Data_Register_Read(uint32_t port, const Qor_Lvds_Data_RegisterRead_t* request,
                                                    Qor_Lvds_Data_RegisterReadResult_t* result);

/* flags 0, at most 8 bytes each way; the received count is cut to 8. */
QOR_API uint32_t Qor_Lvds_Common_Data_I2cTransfer(uint32_t port, const Qor_Lvds_Data_Transfer_t* request,
                                                  Qor_Lvds_Data_TransferResult_t* result);
/* flags 0 or 1 (bit 0 goes to the controller as the transfer's option); counts up to 255. */
QOR_API uint32_t Qor_Lvds_Common_Data_I2cTransferEx(uint32_t port, const Qor_Lvds_Data_Transfer_t* request,
                                                    Qor_Lvds_Data_TransferResult_t* result);
/* flags 0, at most 8 bytes each way. */
QOR_API uint32_t Qor_Lvds_Common_Data_SpiTransfer(uint32_t port, const Qor_Lvds_Data_Transfer_t* request,
                                                  Qor_Lvds_Data_TransferResult_t* result);
/* flags 0 to 3 (QOR_LVDS_UART_FLAG_*). */
QOR_API uint32_t Qor_Lvds_Common_Data_UartTransfer(uint32_t port, const Qor_Lvds_Data_Transfer_t* request,
                                                   Qor_Lvds_Data_UartResult_t* result);

QOR_API uint32_t Qor_Lvds_Common_Data_I2cSlaveDevice_Define(uint32_t port,
                                                            const Qor_Lvds_Data_I2cSlaveDevice_t* device);
/* record: the device address and three reserved bytes (0). */
QOR_API uint32_t Qor_Lvds_Common_Data_I2cSlaveDevice_Delete(uint32_t port, const uint8_t record[4]);
QOR_API uint32_t Qor_Lvds_Common_Data_I2cSlaveRegister_Define(uint32_t port,
                                                              const Qor_Lvds_Data_I2cSlaveRegister_t* slaveRegister);
QOR_API uint32_t Qor_Lvds_Common_Data_I2cSlaveRegister_Delete(
    uint32_t port, const Qor_Lvds_Data_I2cSlaveRegisterDelete_t* slaveRegister);
/* Resets the controller's transfer state, e.g. after a transfer that did not finish in time. */
QOR_API uint32_t Qor_Lvds_Common_Data_Transfer_Cleanup(uint32_t port);

QOR_END_DECLS

#endif
