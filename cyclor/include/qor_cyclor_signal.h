/* libqor_api_cyclor: the port's signal table, signal values in their internal (bus) or physical representation,
 * update callbacks, value conversion and signal blocks. */
#ifndef QOR_CYCLOR_SIGNAL_H
#define QOR_CYCLOR_SIGNAL_H

#include <stdbool.h>

#include "qor_cyclor_types.h"
#include "qor_helpers.h"

QOR_BEGIN_DECLS

/* Value types: 0 Bool, 1 Float32, 2 Float64, 3 S8, 4 S16, 5 S32, 6 U8, 7 U16, 8 U32, 9 fixed-length byte array (size
 * from the bit size), 10 dynamic-length byte array, 11 S64, 12 U64. */
typedef uint8_t Qor_Cyclor_Signal_Type_t;
/* Width of a dynamic signal's length prefix: 0 one byte, 1 two bytes, 2 four bytes. */
typedef uint8_t Qor_Cyclor_Signal_LengthType_t;
/* 0 internal value, 1 physical value (physical = internal * factor + offset). */
typedef uint8_t Qor_Cyclor_Signal_Write_Mode_t;
typedef uint8_t Qor_Cyclor_Signal_Read_Mode_t;

/* The longest value the table holds, and the longest value a write sends. */
#define QOR_CYCLOR_SIGNAL_VALUE_SIZE 256u
#define QOR_CYCLOR_SIGNAL_MAX_WRITE_SIZE 255u

/* One signal of Qor_Cyclor_Signal_Config2 (320 bytes). */
typedef struct Qor_Cyclor_Signal_Config_t {
  char name[256]; /* terminated; a name of 256 characters is cut to 255 */
  uint16_t signalId;
  uint8_t transmissionMode; /* 1 or 2 */
  uint8_t reserved0;
  uint8_t internalType;     /* Qor_Cyclor_Signal_Type_t */
  uint8_t signalLengthType; /* Qor_Cyclor_Signal_LengthType_t */
  uint8_t reserved1[2];
  uint32_t internalBitSize;
  uint32_t internalMinValue; /* raw */
  uint32_t internalMaxValue;
  uint32_t internalDefaultValue;
  uint8_t physicalType;
  uint8_t reserved2[7];
  double physicalMinValue;
  double physicalMaxValue;
  double offset;
  double factor;
} Qor_Cyclor_Signal_Config_t;

/* What the table knows of a signal (336 bytes). */
typedef struct Qor_Cyclor_Signal_Info_t {
  char name[256];
  double offset;
  double factor;
  uint32_t internalMinValue;
  uint32_t internalMaxValue;
  uint32_t internalDefaultValue;
  uint8_t reserved0[8];
  uint8_t internalType;
  uint8_t reserved1;
  uint16_t internalSize;
  double physicalMinValue;
  double physicalMaxValue;
  uint8_t reserved2[16];
  uint8_t physicalType;
  uint8_t reserved3;
  uint16_t physicalSize;
  uint32_t reserved4;
} Qor_Cyclor_Signal_Info_t;

/* The data of a signal write (command 34). */
typedef struct Qor_Cyclor_Signal_AssemblyBuffer_Fw_t {
  uint16_t signalId;
  uint16_t length;
  uint8_t value[QOR_CYCLOR_SIGNAL_MAX_WRITE_SIZE];
} Qor_Cyclor_Signal_AssemblyBuffer_Fw_t;

/* A signal of the table, as the conversion functions take it. */
typedef struct Qor_Cyclor_Signal_Signal Qor_Cyclor_Signal_Signal_t;

/* Called on the port's callback thread with the signal's new value; status is 0. The signal's value is locked
 * meanwhile: the callback must not reset the port's last update callback. */
typedef void (*Qor_Cyclor_Signal_UpdateCallback_t)(uint32_t port, uint8_t mode, uint16_t signalId, uint32_t status,
                                                   uint32_t valueSize, void* value);

/* Rebuilds the port's signal table from count records; any refused record leaves the table empty. Flags: none. */
QOR_API uint32_t Qor_Cyclor_Signal_Config2(uint32_t port, uint32_t flags, uint32_t count,
                                           const Qor_Cyclor_Signal_Config_t* records);
/* Flags bit 0: no limit check. The value has the signal's internal size (mode 0; any size up to 255 bytes for a
 * dynamic signal) or its physical size (mode 1). */
QOR_API uint32_t Qor_Cyclor_Signal_Write(uint32_t port, uint8_t mode, uint32_t flags, uint16_t signalId,
                                         uint16_t valueSize, const void* value);
/* *valueSize: the internal (mode 0) or physical (mode 1) size in, the bytes read out; a dynamic signal in mode 0 takes
 * any room. Status bit 0: the value lies outside the signal's limits. Flags: none. */
QOR_API uint32_t Qor_Cyclor_Signal_Read(uint32_t port, uint8_t mode, uint32_t flags, uint16_t signalId,
                                        uint32_t* status, uint16_t* valueSize, void* value);
/* Mode: the representation the callback gets. Flags: none. Updates reach the callbacks through the port's callback
 * ring in the core library (255 frames, each one update message): a message that finds the ring full, because the
 * callbacks fall behind the device, is dropped and reported nowhere. */
QOR_API uint32_t Qor_Cyclor_Signal_UpdateCallback_Set(uint32_t port, uint8_t mode, uint32_t flags, uint16_t signalId,
                                                      Qor_Cyclor_Signal_UpdateCallback_t callback);
QOR_API uint32_t Qor_Cyclor_Signal_UpdateCallback_Reset(uint32_t port, uint16_t signalId);
QOR_API uint32_t Qor_Cyclor_Signal_GetSignalInfo(uint32_t port, uint16_t signalId, Qor_Cyclor_Signal_Info_t* info);
/* *count: room in, signals written out (in ascending id order). */
QOR_API uint32_t Qor_Cyclor_Signal_GetSignalList(uint32_t port, uint32_t* count, Qor_Cyclor_Signal_Info_t* list);
QOR_API uint32_t Qor_Cyclor_Signal_GetNumberOfSignals(uint32_t port, uint32_t* count);
QOR_API uint32_t Qor_Cyclor_Signal_GetSignalHandle(uint32_t port, const char* name, uint16_t* signalId);
QOR_API uint32_t Qor_Cyclor_Signal_GetSignalTransmissionMode(uint32_t port, uint16_t signalId, uint8_t* mode);

/* ---- value conversion ---- */
/* Converts *source into destination and stores the destination's size in *size. Source and destination may be the
 * same. Integers convert by keeping the low bytes; floating values round half away from zero and then convert by
 * keeping the low bytes of their signed 64-bit value (signed 32-bit for S32, S16, S8, U16 and U8), saturated at that
 * range, with NaN giving 0 (1 for Bool). */
typedef void (*Qor_Cyclor_Signal_Conversion_t)(const void* source, void* destination, uint16_t* size);

QOR_API uint16_t Qor_Cyclor_Signal_GetTypeSize(uint32_t type);
QOR_API uint16_t Qor_Cyclor_Signal_GetSignalLengthTypeSize(uint32_t lengthType);
QOR_API uint32_t Qor_Cyclor_Signal_GetSignalLengthFromDynSignal(uint32_t lengthType, const void* data);
/* The converter for a pair of types; Qor_Cyclor_Signal_Conversion_None for byte arrays and unknown types. */
QOR_API Qor_Cyclor_Signal_Conversion_t Qor_Cyclor_Signal_Conversion_GetFunction(uint32_t from, uint32_t to);
QOR_API void Qor_Cyclor_Signal_Conversion_None(const void* source, void* destination, uint16_t* size);
/* The value of a write in the firmware's representation, with the limit check when asked. */
QOR_API uint32_t Qor_Cyclor_Signal_ConvertForWriting(uint32_t port, const Qor_Cyclor_Signal_Signal_t* signal,
                                                     uint8_t mode, bool checkLimits, uint16_t valueSize,
                                                     const void* value, Qor_Cyclor_Signal_AssemblyBuffer_Fw_t* out);
/* Converts a value read in place (value holds room for the physical size); *withinLimits, when given, tells whether
 * the value lies inside the signal's limits. */
QOR_API uint32_t Qor_Cyclor_Signal_ConvertAfterReading(uint32_t port, const Qor_Cyclor_Signal_Signal_t* signal,
                                                       uint8_t mode, bool* withinLimits, uint16_t* size, void* value);

/* The element converters, Qor_Cyclor_Signal_Conversion_<From>To<To> for every pair of Bool, U8, U16, U32, U64, S8,
 * S16, S32, S64, Float32 and Float64. */
/* clang-format off: one converter a line, which the formatter cannot keep in a macro */
#define QOR_CYCLOR_CONVERSION_TYPES(X, from) \
  X(from, Bool)                              \
  X(from, U8)                                \
  X(from, U16)                               \
  X(from, U32)                               \
  X(from, U64)                               \
  X(from, S8)                                \
  X(from, S16)                               \
  X(from, S32)                               \
  X(from, S64)                               \
  X(from, Float32)                           \
  X(from, Float64)
#define QOR_CYCLOR_CONVERSION_PAIRS(X)    \
  QOR_CYCLOR_CONVERSION_TYPES(X, Bool)    \
  QOR_CYCLOR_CONVERSION_TYPES(X, U8)      \
  QOR_CYCLOR_CONVERSION_TYPES(X, U16)     \
  QOR_CYCLOR_CONVERSION_TYPES(X, U32)     \
  QOR_CYCLOR_CONVERSION_TYPES(X, U64)     \
  QOR_CYCLOR_CONVERSION_TYPES(X, S8)      \
  QOR_CYCLOR_CONVERSION_TYPES(X, S16)     \
  QOR_CYCLOR_CONVERSION_TYPES(X, S32)     \
  QOR_CYCLOR_CONVERSION_TYPES(X, S64)     \
  QOR_CYCLOR_CONVERSION_TYPES(X, Float32) \
  QOR_CYCLOR_CONVERSION_TYPES(X, Float64)
/* clang-format on */
#define QOR_CYCLOR_DECLARE_CONVERSION(from, to) \
  QOR_API void Qor_Cyclor_Signal_Conversion_##from##To##to(const void* source, void* destination, uint16_t* size);
QOR_CYCLOR_CONVERSION_PAIRS(QOR_CYCLOR_DECLARE_CONVERSION)

/* ---- signal blocks ---- */
/* One signal of a block (8 bytes). Flags: bit 0 the internal value instead of the physical one, bit 1 the sample
 * carries an 8-byte time stamp, bit 2 a dynamic-length value. */
typedef struct Qor_Cyclor_SignalBlock_Signal_t {
  uint16_t signalId;
  uint16_t reserved;
  uint32_t flags;
} Qor_Cyclor_SignalBlock_Signal_t;

/* The ring of a polled block (12 bytes). Flags bit 0: start polling. Size: 0 for 10,485,760 bytes, else at least
 * 32,752. Period in ms: 0 for 5, any other as given; the poller waits the period after each poll, so polls lie the
 * period plus a round trip apart, and a reset ends the wait at once whatever the period. */
typedef struct Qor_Cyclor_SignalBlock_Buffer_Config_t {
  uint32_t flags;
  uint32_t bufferSize;
  uint32_t pollingPeriodMs;
} Qor_Cyclor_SignalBlock_Buffer_Config_t;

/* A signal of a block as the block keeps it. */
typedef struct Qor_Cyclor_SignalBlock_Entry_t {
  uint32_t flags;    /* +0 as given */
  uint32_t signalId; /* +4 */
} Qor_Cyclor_SignalBlock_Entry_t;

/* A block: made zeroed by Qor_Cyclor_SignalBlock_Config (128 + 8 x signalCount bytes: the record, then its signals)
 * and released by Qor_Cyclor_SignalBlock_Delete. The library alone writes it; an application may read the state and
 * the counters under the lock, which lives as long as the block. One thread may read the ring while others configure,
 * reset or delete it: calls that change the ring take turns, and a read sees the ring whole or not at all. The ring
 * holds each sample behind its u32 length, whole between ringStart and ringEnd; wrapMark is where the data of the lap
 * before the read position's wrap ends. */
#define QOR_CYCLOR_SIGNALBLOCK_RING_CONFIGURED 0x1u /* bufferState bits */
#define QOR_CYCLOR_SIGNALBLOCK_POLLING 0x2u
#define QOR_CYCLOR_SIGNALBLOCK_STOP_REQUESTED 0x4u
#define QOR_CYCLOR_SIGNALBLOCK_DROPPED 0x8u
typedef struct Qor_Cyclor_SignalBlock_t {
  uint32_t firmwareId;        /* +0 the firmware's block id */
  uint32_t signalCount;       /* +4 */
  uint32_t bufferState;       /* +8 QOR_CYCLOR_SIGNALBLOCK_* */
  uint32_t bufferSize;        /* +12 the ring's bytes */
  uint32_t pollingPeriodMs;   /* +16 */
  uint32_t sampleCount;       /* +20 samples in the ring */
  uint32_t freeBytes;         /* +24 */
  uint32_t reserved28;        /* +28 */
  Qor_CriticalSection_t lock; /* +32 guards the ring and the fields above; made and deleted with the block */
  uint8_t* readPosition;      /* +88 */
  uint8_t* writePosition;     /* +96 */
  uint8_t* ringEnd;           /* +104 */
  uint8_t* wrapMark;          /* +112 */
  uint8_t* ringStart;         /* +120 */
} Qor_Cyclor_SignalBlock_t;
QOR_STATIC_ASSERT(sizeof(void*) != 8 || sizeof(Qor_Cyclor_SignalBlock_t) == 128, "a block's signals follow at 128");
/* The signals of a block, in their order. */
#define QOR_CYCLOR_SIGNALBLOCK_SIGNALS(block) \
  ((const Qor_Cyclor_SignalBlock_Entry_t*)((const uint8_t*)(block) + sizeof(Qor_Cyclor_SignalBlock_t)))

/* The largest converted sample that a block of signals hands out: 8 + 4 + 256 bytes a signal. */
#define QOR_CYCLOR_SIGNALBLOCK_SAMPLE_ROOM(count) ((count)*268u)

/* Flags: none. *block is NULL after a failure. */
QOR_API uint32_t Qor_Cyclor_SignalBlock_Config(uint32_t port, uint32_t flags, Qor_Cyclor_SignalBlock_t** block,
                                               uint32_t count, const Qor_Cyclor_SignalBlock_Signal_t* signals);
/* stream: per signal a u8 length for a dynamic signal, then the value in the internal (flags bit 0) or physical
 * size. */
QOR_API uint32_t Qor_Cyclor_SignalBlock_Write(uint32_t port, Qor_Cyclor_SignalBlock_t* block, const uint8_t* stream);
/* One converted sample into out (QOR_CYCLOR_SIGNALBLOCK_SAMPLE_ROOM bytes); refused while the block is polled. */
QOR_API uint32_t Qor_Cyclor_SignalBlock_Read(uint32_t port, Qor_Cyclor_SignalBlock_t* block, uint8_t* out);
/* Stops polling, deletes the block in the firmware and releases it; *block becomes NULL. Flags: none. */
QOR_API uint32_t Qor_Cyclor_SignalBlock_Delete(uint32_t port, uint32_t flags, Qor_Cyclor_SignalBlock_t** block);
/* A ring that exists is reset first. A poller that has not begun within 2 s gives 0x20A0003 "buffer polling thread
 * did not start" and no ring. A poller stops polling when its port closes. */
QOR_API uint32_t Qor_Cyclor_SignalBlock_Buffer_Config(uint32_t port, Qor_Cyclor_SignalBlock_t* block,
                                                      const Qor_Cyclor_SignalBlock_Buffer_Config_t* config);
/* Stops the poller and frees the ring, after a ring read under way in another thread. A poller that has not stopped
 * within twice its period, and 2 s at the least (a poll waits for its answer), gives 0x20A0003 "buffer polling thread
 * did not stop" and keeps its ring. */
QOR_API uint32_t Qor_Cyclor_SignalBlock_Buffer_Reset(uint32_t port, Qor_Cyclor_SignalBlock_t* block);
/* The oldest sample of the ring, converted, into out. Status: bit 0 samples were dropped since the last read, bit 1
 * more samples wait. Without a sample: 0, status 0, nothing written. Without a ring (also one reset meanwhile):
 * 0x20A0003 "signal block buffer not initialized". Flags: none. */
QOR_API uint32_t Qor_Cyclor_SignalBlock_Buffer_Read(uint32_t port, Qor_Cyclor_SignalBlock_t* block, uint32_t flags,
                                                    uint32_t* status, uint8_t* out);

QOR_END_DECLS

#endif
