/* The programmer of TLE4998 sensors attached to an I/O channel: configuration, properties, programming commands, the
 * sensor's state and data, and its supply. The sensor's data go through as they are. */
#ifndef QOR_IO_TLE4998_H
#define QOR_IO_TLE4998_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Property ids 0 to 3. */
#define QOR_IO_TLE4998_MOST_PROPERTY_ID 3u

typedef struct Qor_Io_Tle4998Prog_Init_t {
  uint32_t flags;       /* +0 0 */
  uint32_t settingWord; /* +4 */
} Qor_Io_Tle4998Prog_Init_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Tle4998Prog_Init_t) == 8, "a programmer initialisation is 8 bytes");

/* Write command flags: bit 0 sends the command word and the 64 data bytes; bit 1 goes to the firmware. */
#define QOR_IO_TLE4998_WRITE_WITH_DATA 0x1u
#define QOR_IO_TLE4998_WRITE_FLAGS 0x3u

typedef struct Qor_Io_Tle4998Prog_WriteCmd_t {
  uint32_t flags;       /* +0 QOR_IO_TLE4998_WRITE_FLAGS */
  uint32_t commandWord; /* +4 sent with QOR_IO_TLE4998_WRITE_WITH_DATA, else 0 */
  uint8_t command[3];   /* +8 */
  uint8_t reserved;     /* +11 0 */
  uint8_t data[64];     /* +12 sent with QOR_IO_TLE4998_WRITE_WITH_DATA */
} Qor_Io_Tle4998Prog_WriteCmd_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Tle4998Prog_WriteCmd_t) == 76, "a programmer write command is 76 bytes");

/* Read state and read data: flags bit 0 goes to the firmware. */
#define QOR_IO_TLE4998_READ_FLAGS 0x1u
/* Supply control: flags bits 0 to 4 go to the firmware. */
#define QOR_IO_TLE4998_VDD_FLAGS 0x1Fu

typedef struct Qor_Io_Tle4998Prog_Request_t {
  uint32_t flags;       /* +0 QOR_IO_TLE4998_READ_FLAGS or QOR_IO_TLE4998_VDD_FLAGS */
  uint32_t requestWord; /* +4 */
} Qor_Io_Tle4998Prog_Request_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Tle4998Prog_Request_t) == 8, "a programmer request is 8 bytes");

typedef struct Qor_Io_Tle4998Prog_State_t {
  uint32_t stateWord; /* +0 */
  uint8_t stateByte;  /* +4 */
  uint8_t zero[3];    /* +5 */
  uint8_t data[128];  /* +8 */
} Qor_Io_Tle4998Prog_State_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Tle4998Prog_State_t) == 136, "a sensor state is 136 bytes");

typedef struct Qor_Io_Tle4998Prog_Data_t {
  uint8_t first;    /* +0 */
  uint8_t second;   /* +1 */
  uint16_t zero;    /* +2 */
  uint8_t data[64]; /* +4 */
} Qor_Io_Tle4998Prog_Data_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Tle4998Prog_Data_t) == 68, "sensor data are 68 bytes");

typedef struct Qor_Io_Tle4998Prog_Vdd_t {
  uint32_t firstWord;  /* +0 */
  uint8_t stateByte;   /* +4 */
  uint8_t zero[3];     /* +5 */
  uint32_t secondWord; /* +8 */
} Qor_Io_Tle4998Prog_Vdd_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Tle4998Prog_Vdd_t) == 12, "a supply result is 12 bytes");

QOR_API uint32_t Qor_Io_Tle4998Prog_Reset(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Io_Tle4998Prog_Init(uint32_t port, uint8_t channel, const Qor_Io_Tle4998Prog_Init_t* init);
QOR_API uint32_t Qor_Io_Tle4998Prog_Property_GetById(uint32_t port, uint8_t channel, uint16_t propertyId,
                                                     uint32_t* value);
QOR_API uint32_t Qor_Io_Tle4998Prog_Property_SetById(uint32_t port, uint8_t channel, uint16_t propertyId,
                                                     uint32_t value);
QOR_API uint32_t Qor_Io_Tle4998Prog_WriteCmd(uint32_t port, uint8_t channel,
                                             const Qor_Io_Tle4998Prog_WriteCmd_t* command);
/* The results are written only when the firmware's answer carries all of them. */
QOR_API uint32_t Qor_Io_Tle4998Prog_ReadState(uint32_t port, uint8_t channel,
                                              const Qor_Io_Tle4998Prog_Request_t* request,
                                              Qor_Io_Tle4998Prog_State_t* state);
QOR_API uint32_t Qor_Io_Tle4998Prog_ReadData(uint32_t port, uint8_t channel,
                                             const Qor_Io_Tle4998Prog_Request_t* request,
                                             Qor_Io_Tle4998Prog_Data_t* data);
QOR_API uint32_t Qor_Io_Tle4998Prog_VddControl(uint32_t port, uint8_t channel,
                                               const Qor_Io_Tle4998Prog_Request_t* request,
                                               Qor_Io_Tle4998Prog_Vdd_t* result);

QOR_END_DECLS

#endif
