/* libqor_api_lvds, the APIX link: the link devices' own functions (Apix2Devkit Tx and Rx) with the chip configuration
 * from a file, the AShell messages that reach an APIX chip's registers through the data channel of any LVDS port with
 * firmware, and the VORA unit behind an APIX link with its motion sequence. The link devices and the VORA unit rest on
 * the core's APIX access, which this system does not serve: after their own checks these functions end with its code
 * (0x206000E) or the daemon's (0x1000002). Every function returns 0 or an error code (class 0x02, module 0x06, or the
 * core's and the firmware's codes unchanged). */
#ifndef QOR_LVDS_APIX_H
#define QOR_LVDS_APIX_H

#include <stddef.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

/* ---- the APIX link devices; flags: 0 ---- */
#define QOR_LVDS_APIX_MAX_WRITE 39u
#define QOR_LVDS_APIX_MAX_COMMAND 33u

QOR_API uint32_t Qor_Lvds_Apix_Read(uint32_t port, uint32_t flags, uint32_t* size, void* buffer);
QOR_API uint32_t Qor_Lvds_Apix_Write(uint32_t port, uint32_t flags, uint32_t length, const void* data);
QOR_API uint32_t Qor_Lvds_Apix_Command(uint32_t port, uint32_t flags, uint8_t command, uint32_t length,
                                       const void* data);
QOR_API uint32_t Qor_Lvds_Apix_CommandWithResponse(uint32_t port, uint32_t flags, uint8_t command, uint32_t length,
                                                   const void* data, void* response, uint32_t* responseSize);
/* Sends the chip configuration of the file's "TX_HEX:" (Tx) or "RX0_HEX:" (Rx) section: up to 63 byte values,
 * hexadecimal, separated by ", ". A section that holds no value or a value above 0xFF is refused as "invalid data
 * format" before anything is sent. Only a regular file of at most 16 MiB is read; anything else (a FIFO, a device, a
 * directory, a larger file) gives 0x2060003 at once. */
QOR_API uint32_t Qor_Lvds_Apix_ConfigByFile(uint32_t port, uint32_t flags, const char* path);

/* ---- AShell messages ---- */
typedef enum {
  QOR_LVDS_APIX_ASHELL_MSG_SIZE_8 = 0,  /* one data byte (data[3]) */
  QOR_LVDS_APIX_ASHELL_MSG_SIZE_16 = 1, /* data[2] and data[3] */
  QOR_LVDS_APIX_ASHELL_MSG_SIZE_32 = 2  /* data[0] to data[3] */
} Qor_Lvds_Apix_AShellMsg_Size_t;

#define QOR_LVDS_ASHELL_SHORT_ADDRESS 0x1u /* bit 5 of the frame for an address below 0x100000 */
#define QOR_LVDS_ASHELL_LONG_ADDRESS 0x2u  /* an address of 0x100000 and above, through the base address */
#define QOR_LVDS_ASHELL_KEEP_BASE 0x4u     /* the base address is restored after the access */

typedef struct __attribute__((packed)) Qor_Lvds_Apix_AShellMsg_t {
  uint32_t address;
  uint8_t flags;
  uint8_t size;     /* Qor_Lvds_Apix_AShellMsg_Size_t */
  uint8_t readByte; /* a read's frame byte 3; a write's: 0 */
  uint8_t reserved; /* 0 */
  uint8_t data[4];  /* a write's data; a read uses the first 8 bytes of the record only */
} Qor_Lvds_Apix_AShellMsg_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Apix_AShellMsg_t) == 12, "an AShell message is 12 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_Apix_AShellMsg_Result_t {
  uint8_t flags; /* QOR_LVDS_ASHELL_SHORT_ADDRESS when the message had it */
  uint8_t size;
  uint8_t addressHigh; /* the answer's frame byte 5 */
  uint8_t addressLow;  /* the answer's frame byte 4 */
  uint8_t data[4];
} Qor_Lvds_Apix_AShellMsg_Result_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Apix_AShellMsg_Result_t) == 8, "an AShell result is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_Apix_AShellMsg_BaseAddress_t {
  uint32_t baseAddress; /* bits 20-31; the low 20 bits 0 */
  uint8_t flags;        /* 1: the write base register, 0: the read base register */
  uint8_t reserved[3];
} Qor_Lvds_Apix_AShellMsg_BaseAddress_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Apix_AShellMsg_BaseAddress_t) == 8, "a base address record is 8 bytes");

QOR_API uint32_t Qor_Lvds_Apix_AShellMsg_Write(uint32_t port, const Qor_Lvds_Apix_AShellMsg_t* message);
QOR_API uint32_t Qor_Lvds_Apix_AShellMsg_Read(uint32_t port, const Qor_Lvds_Apix_AShellMsg_t* message,
                                              Qor_Lvds_Apix_AShellMsg_Result_t* result);
/* selector: {u8 flags 0 or 1, three reserved bytes}; out: the base address and a 0 word (8 bytes). */
QOR_API uint32_t Qor_Lvds_Apix_AShellMsg_GetBaseAddress(uint32_t port, const uint8_t selector[4], uint32_t out[2]);
QOR_API uint32_t Qor_Lvds_Apix_AShellMsg_SetBaseAddress(uint32_t port,
                                                        const Qor_Lvds_Apix_AShellMsg_BaseAddress_t* record);

/* ---- the VORA unit ---- */
/* Register sizes: 0 a byte, 1 16 bits, 2 32 bits. */
QOR_API uint32_t Qor_Lvds_Vora_Write(uint32_t port, uint32_t address, uint8_t size, uint32_t value);
QOR_API uint32_t Qor_Lvds_Vora_Read(uint32_t port, uint32_t address, uint8_t size, uint32_t* value);

typedef enum {
  QOR_LVDS_VORA_SEQUENCE_STOPPED = 0, /* on request, or never started */
  QOR_LVDS_VORA_SEQUENCE_STARTING = 1,
  QOR_LVDS_VORA_SEQUENCE_MOTOR_CHECKED = 2,
  QOR_LVDS_VORA_SEQUENCE_PARKING = 3,
  QOR_LVDS_VORA_SEQUENCE_RUNNING = 4,
  QOR_LVDS_VORA_SEQUENCE_MOTOR_FAULT = 5, /* a motor supply or driver error */
  QOR_LVDS_VORA_SEQUENCE_ENDED = 7,       /* after an error, or with nothing to do */
  QOR_LVDS_VORA_SEQUENCE_TIMED_OUT = 8    /* a move outlasted the global limit of 10 s */
} Qor_Lvds_Vora_Sequence_State_t;

typedef struct __attribute__((packed)) Qor_Lvds_Vora_Sector_t {
  uint8_t speed;
  uint8_t acceleration; /* speed steps per poll, tripled (at most 255); 0 only where the speed stays */
  uint16_t position;
} Qor_Lvds_Vora_Sector_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Vora_Sector_t) == 4, "a sector is 4 bytes");

/* The head of a configuration; sectorCount sectors follow it. */
typedef struct __attribute__((packed)) Qor_Lvds_Vora_Sequence_Config_t {
  uint8_t baseSpeed;
  uint8_t edgeDetection; /* 0 or 1 */
  uint16_t offset;       /* added to the position where a move turns downward */
  uint8_t sectorCount;
  uint8_t reserved1;
  uint16_t reserved2;
  Qor_Lvds_Vora_Sector_t sectors[1]; /* sectorCount entries */
} Qor_Lvds_Vora_Sequence_Config_t;
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Vora_Sequence_Config_t, sectors) == 8, "sectors at 8");

typedef struct __attribute__((packed)) Qor_Lvds_Vora_Sequence_Start_t {
  uint32_t flags;   /* 0 */
  uint8_t voraType; /* 0 or 1 */
  uint8_t repeat;   /* runs through the sectors; 0 until stopped */
  uint16_t reserved;
} Qor_Lvds_Vora_Sequence_Start_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Vora_Sequence_Start_t) == 8, "a start record is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_Vora_Sequence_GetState_t {
  uint8_t state; /* Qor_Lvds_Vora_Sequence_State_t */
  uint8_t baseSpeed;
  uint16_t offset;
  uint8_t sectorCount;
  uint8_t sectorIndex;
  uint8_t currentSpeed;
  uint8_t direction;
} Qor_Lvds_Vora_Sequence_GetState_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Vora_Sequence_GetState_t) == 8, "a state record is 8 bytes");

/* A running sequence is stopped first. */
QOR_API uint32_t Qor_Lvds_Vora_Sequence_Config(uint32_t port, const Qor_Lvds_Vora_Sequence_Config_t* config);
QOR_API uint32_t Qor_Lvds_Vora_Sequence_Start(uint32_t port, const Qor_Lvds_Vora_Sequence_Start_t* start);
/* Returns when the sequence's worker has ended; then stops the motor (state 0 when that succeeds). */
QOR_API uint32_t Qor_Lvds_Vora_Sequence_Stop(uint32_t port);
/* Eight zero bytes for a port that was never configured. */
QOR_API uint32_t Qor_Lvds_Vora_Sequence_GetState(uint32_t port, Qor_Lvds_Vora_Sequence_GetState_t* state);
/* Empties the ports' table of sequences, stopping any that runs; runs when the library is loaded. */
QOR_API void Qor_Lvds_Vora_Init(void);
/* Stops every sequence and frees its record; runs when the library is unloaded. */
QOR_API void Qor_Lvds_Vora_Teardown(void);

QOR_END_DECLS

#endif
