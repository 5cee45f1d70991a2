/* Trigger routing, time stamps, the trigger bus, software trigger lines and the time-stamp FIFO of a software input.
 * Outputs, sources and channels count from 1; each function whose name ends in 2 takes them counted from 0. */
#ifndef QOR_IO_TRIGGERS_H
#define QOR_IO_TRIGGERS_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Source types: 1 to 5, 7 to 30 (6 is obsolete); none is 255. Output types: 1 to 3, 5 to 28 (4 is obsolete). */
#define QOR_IO_TRIGGER_NO_SOURCE 255u
/* Edges 1 to 4, clock sources 1 and 2, trigger bus directions 1 and 2; 0 when the firmware names another. */

/* Time-stamp configuration flags: bits 0 and 1 go to the firmware; bit 2: the synchronisation source number is
 * counted from 0. Read back, bit 3 tells that it was so given. */
#define QOR_IO_TIMESTAMP_SOURCE_FROM_0 0x4u
#define QOR_IO_TIMESTAMP_SOURCE_WAS_FROM_0 0x8u

typedef struct Qor_Io_Trigger_TimestampConfig_t {
  uint32_t flags;           /* +0 */
  uint8_t syncSourceType;   /* +4 */
  uint8_t syncSourceNumber; /* +5 */
  uint8_t edge;             /* +6 */
  uint8_t clockSource;      /* +7 */
} Qor_Io_Trigger_TimestampConfig_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Trigger_TimestampConfig_t) == 8, "a time-stamp configuration is 8 bytes");

typedef struct Qor_Io_Trigger_BusChannel_t {
  uint8_t channel;     /* +0 */
  uint8_t direction;   /* +1 */
  uint8_t reserved[2]; /* +2 */
} Qor_Io_Trigger_BusChannel_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Trigger_BusChannel_t) == 4, "a trigger bus channel is 4 bytes");

/* Time-stamp FIFO: flags bit 0, the channel is counted from 0. */
#define QOR_IO_TSFIFO_CHANNEL_FROM_0 1u

typedef struct Qor_Io_Trigger_TsFifo_Selector_t {
  uint32_t flags;      /* +0 */
  uint8_t channel;     /* +4 */
  uint8_t reserved[3]; /* +5 */
} Qor_Io_Trigger_TsFifo_Selector_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Trigger_TsFifo_Selector_t) == 8, "a time-stamp FIFO selector is 8 bytes");

typedef struct Qor_Io_Trigger_TsFifo_Config_t {
  uint32_t flags;     /* +0 */
  uint8_t channel;    /* +4 */
  uint8_t edge;       /* +5 */
  uint16_t reserved;  /* +6 */
  uint32_t parameter; /* +8 */
} Qor_Io_Trigger_TsFifo_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Trigger_TsFifo_Config_t) == 12, "a time-stamp FIFO configuration is 12 bytes");

typedef struct Qor_Io_Trigger_TsFifo_Entry_t {
  uint8_t flags;       /* +0 1 or 0 */
  uint8_t edge;        /* +1 */
  uint8_t reserved[2]; /* +2 0 */
  uint32_t stamp[2];   /* +4 the two words of the time stamp */
} Qor_Io_Trigger_TsFifo_Entry_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Trigger_TsFifo_Entry_t) == 12, "a time-stamp FIFO entry is 12 bytes");

QOR_API uint32_t Qor_Io_Trigger_Init(void);

QOR_API uint32_t Qor_Io_Trigger_Source_Set(uint32_t port, uint32_t outputType, uint8_t output, uint32_t sourceType,
                                           uint8_t source);
QOR_API uint32_t Qor_Io_Trigger_Source_Set2(uint32_t port, uint32_t outputType, uint8_t output, uint32_t sourceType,
                                            uint8_t source);
QOR_API uint32_t Qor_Io_Trigger_Source_Get(uint32_t port, uint32_t outputType, uint8_t output, uint32_t* sourceType,
                                           uint8_t* source);
QOR_API uint32_t Qor_Io_Trigger_Source_Get2(uint32_t port, uint32_t outputType, uint8_t output, uint32_t* sourceType,
                                            uint8_t* source);

QOR_API uint32_t Qor_Io_Trigger_TimestampConfig_Set(uint32_t port, const Qor_Io_Trigger_TimestampConfig_t* config);
QOR_API uint32_t Qor_Io_Trigger_TimestampConfig_Get(uint32_t port, Qor_Io_Trigger_TimestampConfig_t* config);
QOR_API uint32_t Qor_Io_Trigger_Timestamp_Get(uint32_t port, uint32_t stamp[2]);

QOR_API uint32_t Qor_Io_Trigger_TriggerBusDirection_Set(uint32_t port, uint8_t count,
                                                        const Qor_Io_Trigger_BusChannel_t* channels);
QOR_API uint32_t Qor_Io_Trigger_TriggerBusDirection_Set2(uint32_t port, uint8_t count,
                                                         const Qor_Io_Trigger_BusChannel_t* channels);
/* count in: the room of channels; out: the channels written. */
QOR_API uint32_t Qor_Io_Trigger_TriggerBusDirection_Get(uint32_t port, uint8_t* count,
                                                        Qor_Io_Trigger_BusChannel_t* channels);
QOR_API uint32_t Qor_Io_Trigger_TriggerBusDirection_Get2(uint32_t port, uint8_t* count,
                                                         Qor_Io_Trigger_BusChannel_t* channels);

/* value 0, 1 or 2. */
QOR_API uint32_t Qor_Io_Trigger_SoftwareOut_Write(uint32_t port, uint8_t channel, uint8_t value, uint32_t parameter);
QOR_API uint32_t Qor_Io_Trigger_SoftwareOut_Write2(uint32_t port, uint8_t channel, uint8_t value, uint32_t parameter);
QOR_API uint32_t Qor_Io_Trigger_SoftwareOut_Read(uint32_t port, uint8_t channel, uint32_t* state);
QOR_API uint32_t Qor_Io_Trigger_SoftwareOut_Read2(uint32_t port, uint8_t channel, uint32_t* state);
QOR_API uint32_t Qor_Io_Trigger_SoftwareIn_Read(uint32_t port, uint8_t channel, uint32_t* state);
QOR_API uint32_t Qor_Io_Trigger_SoftwareIn_Read2(uint32_t port, uint8_t channel, uint32_t* state);

QOR_API uint32_t Qor_Io_Trigger_SoftwareIn_TsFifo_Reset(uint32_t port, const Qor_Io_Trigger_TsFifo_Selector_t* fifo);
QOR_API uint32_t Qor_Io_Trigger_SoftwareIn_TsFifo_Init(uint32_t port, const Qor_Io_Trigger_TsFifo_Config_t* config);
/* count in: the room of entries; out: the entries written. */
QOR_API uint32_t Qor_Io_Trigger_SoftwareIn_TsFifo_Read(uint32_t port, const Qor_Io_Trigger_TsFifo_Selector_t* fifo,
                                                       uint16_t* count, Qor_Io_Trigger_TsFifo_Entry_t* entries);

QOR_END_DECLS

#endif
