/* libqor_api_lvds, what every LVDS port with firmware shares: its common properties, the register vector of the
 * deserializer chip, the video settings (numbered properties, the routing of the 32 video bits and the polarities of
 * the video signals) and the names of video data types. Every function returns 0 or an error code (class 0x02, module
 * 0x06, or the core's and the firmware's codes unchanged). */
#ifndef QOR_LVDS_COMMON_H
#define QOR_LVDS_COMMON_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

/* Error codes of the library. */
#define QOR_ERR_LVDS_WRONG_INTERFACE_TYPE 0x2060001u
#define QOR_ERR_LVDS_NOT_ENOUGH_MEMORY 0x2060002u
#define QOR_ERR_LVDS_FILE_ERROR 0x2060003u
#define QOR_ERR_LVDS_UNKNOWN_FLAG 0x2060004u
#define QOR_ERR_LVDS_INVALID_PARAMETER 0x2060005u
#define QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED 0x2060006u
#define QOR_ERR_LVDS_FRAME_ERROR 0x2060007u
#define QOR_ERR_LVDS_COMPARE_ERROR 0x2060008u
#define QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE 0x2060009u
#define QOR_ERR_LVDS_FILE_TYPE_NOT_SUPPORTED 0x206000Au
#define QOR_ERR_LVDS_UNKNOWN_MODE 0x206000Bu
#define QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL 0x206000Cu
#define QOR_ERR_LVDS_SYNC_ERROR 0x206000Du
#define QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE 0x206000Eu
#define QOR_ERR_LVDS_RESPONSE_TIMEOUT 0x206000Fu
#define QOR_ERR_LVDS_NOT_INITIALIZED 0x2060010u
#define QOR_ERR_LVDS_INITIALIZATION_FAILED 0x2060011u
#define QOR_ERR_LVDS_TIMEOUT 0x2060012u
#define QOR_ERR_LVDS_CAPTURE_RUNNING 0x2060013u
#define QOR_ERR_LVDS_INVALID_SERDES_TYPE 0x2060014u
#define QOR_ERR_LVDS_CHIP_BUS_ERROR 0x2060015u

/* Signal polarities and modes of the video settings; the firmware's values that mean nothing here read back as the
 * _UNKNOWN value. */
typedef enum {
  QOR_LVDS_POLARITY_LOW = 0,
  QOR_LVDS_POLARITY_HIGH = 1,
  QOR_LVDS_POLARITY_UNKNOWN = 2
} Qor_Lvds_Polarity_t;
typedef enum { QOR_LVDS_EDGE_FALLING = 0, QOR_LVDS_EDGE_RISING = 1, QOR_LVDS_EDGE_UNKNOWN = 2 } Qor_Lvds_EdgePolarity_t;
typedef enum {
  QOR_LVDS_ENABLE_MODE_0 = 0,
  QOR_LVDS_ENABLE_MODE_1 = 1,
  QOR_LVDS_ENABLE_MODE_UNKNOWN = 2
} Qor_Lvds_EnableMode_t;
/* I2C baud rates: 0 is undefined, 1 to 5 the rates the firmware knows, 6 a rate it reported that this library does not
 * know. */
typedef enum { QOR_LVDS_I2C_BAUD_RATE_UNDEFINED = 0, QOR_LVDS_I2C_BAUD_RATE_UNKNOWN = 6 } Qor_Lvds_I2cBaudRate_t;
typedef uint8_t Qor_Lvds_I2cSlaveBaudRate_t;
typedef uint8_t Qor_Lvds_I2cMasterBaudRate_t;

/* Common property ids of Qor_Lvds_Common_Property_GetById; only the LVDS channel can be written. */
enum {
  QOR_LVDS_PROPERTY_HARDWARE_INFO = 0,     /* u32 */
  QOR_LVDS_PROPERTY_FIRMWARE_VERSION = 1,  /* u32, major times 100 plus minor */
  QOR_LVDS_PROPERTY_SERDES_TYPE = 2,       /* u8, 255 for a chip this library does not know */
  QOR_LVDS_PROPERTY_EXTENSION_BOARD = 3,   /* u8 */
  QOR_LVDS_PROPERTY_IS_GRABBER = 4,        /* u8 */
  QOR_LVDS_PROPERTY_IS_GENERATOR = 5,      /* u8 */
  QOR_LVDS_PROPERTY_LVDS_CHANNEL = 6,      /* u8 */
  QOR_LVDS_PROPERTY_PCIE_DMA_AVAILABLE = 7 /* u8 */
};

/* The most registers of one deserializer vector. */
#define QOR_LVDS_DESERIALIZER_VECTOR_MAX 512u

typedef struct __attribute__((packed)) Qor_Lvds_DeserializerRegister_t {
  uint16_t address;
  uint8_t device;
  uint8_t data;
} Qor_Lvds_DeserializerRegister_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_DeserializerRegister_t) == 4, "a deserializer register is 4 bytes");

/* A vector of count registers; a caller's record holds room for at least count entries. */
typedef struct __attribute__((packed)) Qor_Lvds_DeserializerVector_t {
  uint32_t flags;
  uint16_t count;
  uint16_t reserved;
  Qor_Lvds_DeserializerRegister_t entries[QOR_LVDS_DESERIALIZER_VECTOR_MAX];
} Qor_Lvds_DeserializerVector_t;
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_DeserializerVector_t, entries) == 8, "entries at 8");

/* A source of a video bit that no bit feeds. */
#define QOR_LVDS_VIDEO_BIT_UNUSED 255u

/* The routing of the 32 video bits and the video signals' polarities: what Qor_Lvds_Common_VideoSettings_Routing_Get
 * gives (40 bytes) and, behind a word of flags, what _Routing_Set takes. */
typedef struct __attribute__((packed)) Qor_Lvds_VideoSettings_Routing_t {
  uint8_t videoBitSources[32];    /* 0 to 32, or QOR_LVDS_VIDEO_BIT_UNUSED */
  uint8_t horizontalSyncPolarity; /* Qor_Lvds_Polarity_t */
  uint8_t verticalSyncPolarity;   /* Qor_Lvds_Polarity_t */
  uint8_t dataEnablePolarity;     /* Qor_Lvds_Polarity_t */
  uint8_t pixelClockEdge;         /* Qor_Lvds_EdgePolarity_t */
  uint8_t enableMode;             /* Qor_Lvds_EnableMode_t */
  uint8_t furtherPolarity;        /* Qor_Lvds_Polarity_t */
  uint16_t reserved;
} Qor_Lvds_VideoSettings_Routing_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_VideoSettings_Routing_t) == 40, "a routing record is 40 bytes");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_VideoSettings_Routing_t, horizontalSyncPolarity) == 32, "polarities at 32");

typedef struct __attribute__((packed)) Qor_Lvds_VideoSettings_RoutingSet_t {
  uint32_t flags; /* none defined: 0 */
  Qor_Lvds_VideoSettings_Routing_t routing;
} Qor_Lvds_VideoSettings_RoutingSet_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_VideoSettings_RoutingSet_t) == 44, "a routing set record is 44 bytes");

/* Whether the port's controller has an MII; false for any failure. */
QOR_API bool Qor_Lvds_Common_SupportsMII(uint32_t port);
/* *length: the room at value on entry, the property's length (4 or 1) on return. */
QOR_API uint32_t Qor_Lvds_Common_Property_GetById(uint32_t port, uint16_t id, uint32_t* length, uint8_t* value);
QOR_API uint32_t Qor_Lvds_Common_Property_SetById(uint32_t port, uint16_t id, uint16_t length, const uint8_t* value);
/* Writes the registers to the deserializer (only on the model that has one to configure); flags bit 0 goes to the
 * firmware. A running capture is stopped for the write and runs again afterwards, also when the write failed. */
QOR_API uint32_t Qor_Lvds_Common_DeserializerVector_Config(uint32_t port, const Qor_Lvds_DeserializerVector_t* vector);
/* request: flags 0 and the registers to read (their data 0); result: room for request->count registers, of which it
 * receives those the device reports. */
QOR_API uint32_t Qor_Lvds_Common_DeserializerVector_Get(uint32_t port, const Qor_Lvds_DeserializerVector_t* request,
                                                        Qor_Lvds_DeserializerVector_t* result);

/* Video settings properties 0 to 6; their values pass to the firmware unchanged. *length: the room at value on entry,
 * the value's length on return. */
QOR_API uint32_t Qor_Lvds_Common_VideoSettings_Property_SetById(uint32_t port, uint16_t id, uint16_t length,
                                                                const void* value);
QOR_API uint32_t Qor_Lvds_Common_VideoSettings_Property_GetById(uint32_t port, uint16_t id, uint16_t* length,
                                                                void* value);
QOR_API uint32_t Qor_Lvds_Common_VideoSettings_ResetExtensionBoard(uint32_t port, uint32_t flags);
QOR_API uint32_t Qor_Lvds_Common_VideoSettings_Routing_Set(uint32_t port,
                                                           const Qor_Lvds_VideoSettings_RoutingSet_t* record);
/* out: room for a Qor_Lvds_VideoSettings_Routing_t (40 bytes). */
QOR_API uint32_t Qor_Lvds_Common_VideoSettings_Routing_Get(uint32_t port, uint32_t flags, uint8_t* out);

/* The name of a video data type of an interface kind (2 MIPI CSI-2, 3 packed pixel stream, 4 MIPI DSI); the texts
 * belong to the library. */
QOR_API const char* Qor_Lvds_GetDataTypeName_ByIfType(uint32_t interfaceKind, uint32_t dataType);

QOR_END_DECLS

#endif
