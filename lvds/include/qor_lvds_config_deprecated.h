/* libqor_api_lvds, the deprecated configuration interface: the application holds an LVDS device's configuration in
 * one record of its own and moves it between the device, the record and an XML file of schema version 1.00. For the
 * devices it was made for: host interface types 55 and 78, a frame generator or a frame grabber, never both.
 *
 * The functions that take a port check it (the core's code for a bad handle; 0x2060001 "LVDS Interface expected";
 * 0x2060009 with an empty text for another host interface type), their flags (0, else 0x2060004 "unknown command
 * flag") and the record's size (at least 2400 bytes, else 0x2060005 "minimum configuration size = 2400 bytes"). A
 * record is refused whole before anything reaches the device: flags other than 0 (0x2060004 "unknown configuration
 * flag"), reserved bytes other than 0 (0x2060005 "reserved bytes have to be zero"), more registers than 512
 * (0x2060005). A device setting that fails while the rest can be made is recorded for the port with what it
 * concerned; the call goes on and returns the code of its last such failure. */
#ifndef QOR_LVDS_CONFIG_DEPRECATED_H
#define QOR_LVDS_CONFIG_DEPRECATED_H

#include <stddef.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_lvds_common.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

#define QOR_LVDS_CONFIG_DEPRECATED_SIZE 2400u

/* The grabber's part (48 bytes): the capture area, the back porches, the video input bits that carry the colour bits
 * and the control signals (as Qor_Lvds_FrameGrabber_Init2 takes them), and the pixel mode (0 to 8). */
typedef struct Qor_Lvds_Common_Config_Grabber_Deprecated_t {
  uint16_t verticalStart;       /* +0 */
  uint16_t horizontalStart;     /* +2 */
  uint16_t verticalEnd;         /* +4 */
  uint16_t horizontalEnd;       /* +6 */
  uint16_t horizontalBackPorch; /* +8 */
  uint16_t verticalBackPorch;   /* +10 */
  uint8_t redBits[8];           /* +12 */
  uint8_t greenBits[8];         /* +20 */
  uint8_t blueBits[8];          /* +28 */
  uint8_t horizontalSyncSignal; /* +36 */
  uint8_t verticalSyncSignal;   /* +37 */
  uint8_t dataEnableSignal;     /* +38 */
  uint8_t controlSignals[5];    /* +39: C3 to C7 */
  uint8_t pixelMode;            /* +44 */
  uint8_t reserved[3];          /* +45: 0 */
} Qor_Lvds_Common_Config_Grabber_Deprecated_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Common_Config_Grabber_Deprecated_t) == 48, "the grabber's part is 48 bytes");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Common_Config_Grabber_Deprecated_t, pixelMode) == 44, "pixel mode at 44");

/* The generator's part (52 bytes): the pixel clock, the lock output, the blanking and the video output routing (entry
 * i the source of video output bit i, as Qor_Lvds_Common_VideoSettings_Routing_Set takes it). */
typedef struct Qor_Lvds_Common_Config_Generator_Deprecated_t {
  uint32_t pixelClockFrequency;  /* +0 */
  uint8_t lockOutputEnable;      /* +4 */
  uint8_t lockPolarity;          /* +5 */
  uint16_t reserved;             /* +6: 0 */
  uint16_t horizontalFrontPorch; /* +8 */
  uint16_t horizontalBackPorch;  /* +10 */
  uint16_t horizontalSyncWidth;  /* +12 */
  uint16_t verticalFrontPorch;   /* +14 */
  uint16_t verticalBackPorch;    /* +16 */
  uint16_t verticalSyncWidth;    /* +18 */
  uint8_t routing[32];           /* +20 */
} Qor_Lvds_Common_Config_Generator_Deprecated_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Common_Config_Generator_Deprecated_t) == 52, "the generator's part is 52 bytes");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Common_Config_Generator_Deprecated_t, routing) == 20, "routing at 20");

/* The whole configuration (2400 bytes, little endian). Video settings: 0 not set, else as the device reports them
 * (EDID loop-through 1 on, 2 off; bus width 1 to 3; APIX mode 1 to 3; the others 1 or 2). Data properties: 0 not
 * set for the modes (1 or 2; I2C baud rates 1 to 5; UART parity 1 to 3); the divider, the chip-select idle time and
 * the UART baud rate are sent as they are. */
typedef struct Qor_Lvds_Common_Config_Parameters_Deprecated_t {
  uint32_t flags;                 /* +0: 0 */
  uint8_t deviceType;             /* +4: 0 frame generator, 1 frame grabber */
  uint8_t reserved5[3];           /* +5: 0 */
  char serdesName[255];           /* +8 */
  uint8_t serdesType;             /* +263: the chip's code (Qor_Lvds_Common_Config_GetSerDesName) */
  uint16_t width;                 /* +264 */
  uint16_t height;                /* +266 */
  uint8_t horizontalSyncPolarity; /* +268 */
  uint8_t verticalSyncPolarity;   /* +269 */
  uint8_t dataEnablePolarity;     /* +270 */
  uint8_t pixelClockEdge;         /* +271 */
  union {
    Qor_Lvds_Common_Config_Grabber_Deprecated_t grabber;
    Qor_Lvds_Common_Config_Generator_Deprecated_t generator;
  } device;                                       /* +272: the part of the device type */
  uint16_t registerCount;                         /* +324: 0 to 512 */
  uint16_t reserved326;                           /* +326: 0 */
  Qor_Lvds_DeserializerRegister_t registers[512]; /* +328: the SerDes device's registers */
  uint8_t edidLoopThrough;                        /* +2376 */
  uint8_t busWidth;                               /* +2377 */
  uint8_t apixMode;                               /* +2378 */
  uint8_t transceiverPowerDown;                   /* +2379 */
  uint8_t modeSelect;                             /* +2380 */
  uint8_t frequencyMode;                          /* +2381 */
  uint8_t lvdsLinkDataMapping;                    /* +2382 */
  uint8_t reserved2383;                           /* +2383: 0 */
  uint8_t dataMode;                               /* +2384: 0 to 13 */
  uint8_t spiMasterCpha;                          /* +2385 */
  uint8_t spiMasterCpol;                          /* +2386 */
  uint8_t spiMasterCsMode;                        /* +2387 */
  uint8_t spiMasterClockDivider;                  /* +2388 */
  uint8_t spiSlaveCpha;                           /* +2389 */
  uint8_t spiSlaveCsIdle;                         /* +2390 */
  uint8_t i2cMasterBaudRate;                      /* +2391 */
  uint8_t i2cMasterClockStretching;               /* +2392 */
  uint8_t i2cMasterStopNack;                      /* +2393 */
  uint8_t i2cSlaveBaudRate;                       /* +2394 */
  uint8_t uartParity;                             /* +2395 */
  uint32_t uartBaudRate;                          /* +2396 */
} Qor_Lvds_Common_Config_Parameters_Deprecated_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Common_Config_Parameters_Deprecated_t) == QOR_LVDS_CONFIG_DEPRECATED_SIZE,
                  "the deprecated configuration record is 2400 bytes");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Common_Config_Parameters_Deprecated_t, serdesType) == 263, "SerDes type at 263");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Common_Config_Parameters_Deprecated_t, device) == 272, "device part at 272");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Common_Config_Parameters_Deprecated_t, registerCount) == 324, "count at 324");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Common_Config_Parameters_Deprecated_t, registers) == 328, "registers at 328");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Common_Config_Parameters_Deprecated_t, edidLoopThrough) == 2376,
                  "video settings at 2376");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Common_Config_Parameters_Deprecated_t, dataMode) == 2384,
                  "data properties at 2384");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_Common_Config_Parameters_Deprecated_t, uartBaudRate) == 2396,
                  "UART baud rate at 2396");

/* Forgets every port's last non-fatal failure of the functions below; runs when the library is loaded. Returns 0. */
QOR_API uint32_t Qor_Lvds_Deprecated_Init(void);

/* Configures the device from the caller's record. */
QOR_API uint32_t Qor_Lvds_Common_Config_Set_ByStruct(uint32_t port, uint32_t flags, uint32_t size,
                                                     const Qor_Lvds_Common_Config_Parameters_Deprecated_t* record);
/* Reads the file, configures the device from it and, when that succeeded, copies the record to the caller's record
 * (if one is given; size is then its room). */
QOR_API uint32_t Qor_Lvds_Common_Config_Set_ByFile(uint32_t port, uint32_t flags, const char* path, uint32_t size,
                                                   Qor_Lvds_Common_Config_Parameters_Deprecated_t* record);
/* Reads the file into the caller's record (which holds what was read up to a failure); no port is involved. */
QOR_API uint32_t Qor_Lvds_Common_Config_Get_StructFromFile(uint32_t flags, const char* path, uint32_t size,
                                                           Qor_Lvds_Common_Config_Parameters_Deprecated_t* record);
/* The same for a port that receives the failures' texts. */
QOR_API uint32_t Qor_Lvds_Common_Config_Get_FromFile(uint32_t port, const char* path,
                                                     Qor_Lvds_Common_Config_Parameters_Deprecated_t* record);
/* Reads the device into the record, the SerDes registers for the addresses and devices the record lists, and writes
 * the record to the file at path when one is given. */
QOR_API uint32_t Qor_Lvds_Common_Config_Get_FromDevice(uint32_t port, uint32_t flags, uint32_t size,
                                                       Qor_Lvds_Common_Config_Parameters_Deprecated_t* record,
                                                       const char* path);
/* Writes the record as a file of schema 1.00 (replaced whole); the port only receives the failures' texts. */
QOR_API uint32_t Qor_Lvds_Common_Config_WriteToFile(uint32_t port, uint32_t flags,
                                                    const Qor_Lvds_Common_Config_Parameters_Deprecated_t* record,
                                                    const char* path);

QOR_END_DECLS

#endif
