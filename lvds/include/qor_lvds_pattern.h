/* libqor_api_lvds, the pattern generators of an LVDS interface: test pictures made by the controller. Each function
 * addresses one generator by its index, checks the port (an LVDS interface) and its record (flags 0, reserved bytes 0,
 * then the values) and sends one request; picture formats, definition and timing values and property values pass to
 * the controller unchanged. */
#ifndef QOR_LVDS_PATTERN_H
#define QOR_LVDS_PATTERN_H

#include <stddef.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

/* The pattern type that Qor_Lvds_PattGen_Init knows, the picture formats (1 and 2) and the property ids (0 to 7; a
 * read-back of an id the library does not know gives QOR_LVDS_PATTGEN_PROPERTY_UNKNOWN). */
#define QOR_LVDS_PATTGEN_PATTERN_TYPE 1u
#define QOR_LVDS_PATTGEN_PROPERTY_LAST 7u
#define QOR_LVDS_PATTGEN_PROPERTY_UNKNOWN 8u

/* Which generator: flags 0, the generator's index, three reserved bytes (0). */
typedef struct __attribute__((packed)) Qor_Lvds_PattGen_Selector_t {
  uint32_t flags;
  uint8_t generator;
  uint8_t reserved[3];
} Qor_Lvds_PattGen_Selector_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_PattGen_Selector_t) == 8, "a selector is 8 bytes");

/* Qor_Lvds_PattGen_Init: the pattern type (QOR_LVDS_PATTGEN_PATTERN_TYPE). Qor_Lvds_PattGen_Default_Create: the
 * picture format. */
typedef struct __attribute__((packed)) Qor_Lvds_PattGen_Setting_t {
  uint32_t flags;
  uint8_t generator;
  uint8_t value;
  uint16_t reserved;
} Qor_Lvds_PattGen_Setting_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_PattGen_Setting_t) == 8, "a setting is 8 bytes");

/* The pattern's data: Qor_Lvds_PattGen_Pattern1Data_Set sends length bytes in the picture format; for
 * Qor_Lvds_PattGen_Pattern1Data_Get the format is reserved (0) and length the room of the caller's buffer. */
typedef struct __attribute__((packed)) Qor_Lvds_PattGen_Data_t {
  uint32_t flags;
  uint8_t generator;
  uint8_t pictureFormat;
  uint16_t length;
} Qor_Lvds_PattGen_Data_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_PattGen_Data_t) == 8, "a data record is 8 bytes");

/* What Qor_Lvds_PattGen_Pattern1Data_Get read: the picture format (0 for one the library does not know) and the
 * number of data bytes it copied. */
typedef struct __attribute__((packed)) Qor_Lvds_PattGen_DataResult_t {
  uint32_t reserved;
  uint8_t generator;
  uint8_t pictureFormat;
  uint16_t length;
} Qor_Lvds_PattGen_DataResult_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_PattGen_DataResult_t) == 8, "a data result is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_PattGen_Definition_t {
  uint32_t flags;
  uint8_t generator;
  uint8_t firstByte;
  uint8_t secondByte;
  uint8_t reserved;
  uint16_t firstValue;
  uint16_t secondValue;
} Qor_Lvds_PattGen_Definition_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_PattGen_Definition_t) == 12, "a definition is 12 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_PattGen_Timing_t {
  Qor_Lvds_PattGen_Selector_t selector;
  uint32_t first;
  uint32_t second;
} Qor_Lvds_PattGen_Timing_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_PattGen_Timing_t) == 16, "a timing record is 16 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_PattGen_Property_t {
  uint32_t flags;
  uint8_t generator;
  uint8_t reserved;
  uint16_t id;
  uint32_t value;
} Qor_Lvds_PattGen_Property_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_PattGen_Property_t) == 12, "a property record is 12 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_PattGen_VideoTimings_t {
  uint8_t generator;
  uint8_t reserved;
  uint16_t reserved2;
  uint16_t values[6];
} Qor_Lvds_PattGen_VideoTimings_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_PattGen_VideoTimings_t) == 16, "a video timings record is 16 bytes");

QOR_API uint32_t Qor_Lvds_PattGen_Reset(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector);
QOR_API uint32_t Qor_Lvds_PattGen_Init(uint32_t port, const Qor_Lvds_PattGen_Setting_t* patternType);
QOR_API uint32_t Qor_Lvds_PattGen_Default_Create(uint32_t port, const Qor_Lvds_PattGen_Setting_t* pictureFormat);
/* At most the port's maximum parameter length less 8 bytes. */
QOR_API uint32_t Qor_Lvds_PattGen_Pattern1Data_Set(uint32_t port, const Qor_Lvds_PattGen_Data_t* record,
                                                   const uint8_t* data);
/* data: room for request->length bytes. */
QOR_API uint32_t Qor_Lvds_PattGen_Pattern1Data_Get(uint32_t port, const Qor_Lvds_PattGen_Data_t* request,
                                                   Qor_Lvds_PattGen_DataResult_t* result, uint8_t* data);
QOR_API uint32_t Qor_Lvds_PattGen_Pattern1Def_Set(uint32_t port, const Qor_Lvds_PattGen_Definition_t* definition);
QOR_API uint32_t Qor_Lvds_PattGen_Pattern1Def_Get(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector,
                                                  Qor_Lvds_PattGen_Definition_t* definition);
QOR_API uint32_t Qor_Lvds_PattGen_Pattern1_VideoTimings_Set(uint32_t port,
                                                            const Qor_Lvds_PattGen_VideoTimings_t* timings);
/* selector: the generator and three reserved bytes (0). */
QOR_API uint32_t Qor_Lvds_PattGen_Pattern1_VideoTimings_Get(uint32_t port, const uint8_t selector[4],
                                                            uint16_t values[6]);
QOR_API uint32_t Qor_Lvds_PattGen_Timing_Set(uint32_t port, const Qor_Lvds_PattGen_Timing_t* timing);
QOR_API uint32_t Qor_Lvds_PattGen_Property_SetById(uint32_t port, const Qor_Lvds_PattGen_Property_t* property);
/* request: the generator and the id; result: the id the controller answered for and its value. */
QOR_API uint32_t Qor_Lvds_PattGen_Property_GetById(uint32_t port, const Qor_Lvds_PattGen_Property_t* request,
                                                   Qor_Lvds_PattGen_Property_t* result);
QOR_API uint32_t Qor_Lvds_PattGen_Enable(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector);
QOR_API uint32_t Qor_Lvds_PattGen_Disable(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector);
QOR_API uint32_t Qor_Lvds_PattGen_Start(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector);
QOR_API uint32_t Qor_Lvds_PattGen_Stop(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector);

QOR_END_DECLS

#endif
