/* libqor_api_lvds, the frame grabbers: one API over the grabber models, each function checking the port (an LVDS
 * interface that grabs frames) before it dispatches by the model. The first generation (host interface type 19) is
 * driven through its FPGA's registers, the second (55, 78, 80, 81) through firmware commands; on 78 and 81 frames may
 * also arrive by PCIe DMA. A function that a model lacks gives 0x2060009 "function not available". */
#ifndef QOR_LVDS_GRABBER_H
#define QOR_LVDS_GRABBER_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "qor_bus_configuration.h"
#include "qor_export.h"
#include "qor_lvds_common.h"
#include "qor_lvds_data.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

/* States of a firmware-command grabber's capture; the last is a wait target only. */
typedef enum {
  QOR_LVDS_CAPTURE_STOPPED = 0,
  QOR_LVDS_CAPTURE_CAPTURING = 1,
  QOR_LVDS_CAPTURE_INITIALISED = 2,
  QOR_LVDS_CAPTURE_STOPPED_OR_INITIALISED = 3
} Qor_Lvds_FrameGrabber2_CaptureState_t;

typedef enum { QOR_LVDS_SIGNAL_LEVEL_LOW = 0, QOR_LVDS_SIGNAL_LEVEL_HIGH = 1 } Qor_Lvds_SignalLevel_t;
/* The row order of a captured frame's bitmap file (Qor_Lvds_BitmapMode_t's values). */
typedef uint8_t Qor_Lvds_FrameGrabber_CaptureToFile_Mode_t;
/* 0: frames are read out in chunks; 1: the grabber pushes each captured frame to the host. */
typedef enum {
  QOR_LVDS_GRABBER_MODE_CHUNKED = 0,
  QOR_LVDS_GRABBER_MODE_PUSHED = 1
} Qor_Lvds_FrameGrabber_GrabberMode_t;
typedef uint8_t Qor_Lvds_FrameGrabber_PixelMode_t;         /* 0 to 8 */
typedef uint8_t Qor_Lvds_FrameGrabber_PropertyId_t;        /* 0 to 5 */
typedef uint8_t Qor_Lvds_FrameGrabber_CapturePropertyId_t; /* 0 to 14 */

/* Flags of Qor_Lvds_FrameGrabber_Init2. */
#define QOR_LVDS_INIT_LEAVE_STOPPED 1u  /* the capture stays stopped after the initialisation */
#define QOR_LVDS_INIT_NO_CLOCK_CHECK 2u /* the pixel clock need not be valid */

/* The incoming video's sync values. a to e and extra are the grabber's measurements, passed on as they come. */
typedef struct Qor_Lvds_FrameGrabber_SyncInfo2_t {
  uint32_t pixelClock; /* +0 Hz; 0 when not measured */
  uint16_t a;          /* +4 */
  uint16_t extra;      /* +6 */
  uint16_t b;          /* +8 */
  uint16_t c;          /* +10 */
  uint16_t d;          /* +12 */
  uint16_t reserved;   /* +14 0 */
  uint32_t e;          /* +16 */
} Qor_Lvds_FrameGrabber_SyncInfo2_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGrabber_SyncInfo2_t) == 20, "sync information is 20 bytes");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_FrameGrabber_SyncInfo2_t, e) == 16, "e at 16");

/* The area of the frames that the comparison looks at (capture properties 17 to 20). */
typedef struct Qor_Lvds_FrameGrabber_SetCompareArea_Cmd_t {
  uint16_t verticalStart;   /* +0 */
  uint16_t horizontalStart; /* +2 */
  uint16_t verticalEnd;     /* +4 */
  uint16_t horizontalEnd;   /* +6 */
} Qor_Lvds_FrameGrabber_SetCompareArea_Cmd_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGrabber_SetCompareArea_Cmd_t) == 8, "a compare area is 8 bytes");

/* Which data types an interface scan found: flags bit 0 and a selector, passed to the firmware. */
typedef struct Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts_Cmd_t {
  uint32_t flags;      /* +0 bit 0 only */
  uint8_t selector;    /* +4 */
  uint8_t reserved[3]; /* +5 0 */
} Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts_Cmd_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts_Cmd_t) == 8, "a data type request is 8 bytes");

/* A register of a chip on the grabber's data channel: flags 0 to 3 (passed to the chip access), one byte. */
typedef struct Qor_Lvds_FrameGrabber_Data_RegisterWrite_t {
  uint32_t flags;           /* +0 */
  uint16_t registerAddress; /* +4 */
  uint8_t device;           /* +6 */
  uint8_t value;            /* +7 */
} Qor_Lvds_FrameGrabber_Data_RegisterWrite_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGrabber_Data_RegisterWrite_t) == 8, "a register write is 8 bytes");

typedef struct Qor_Lvds_FrameGrabber_Data_RegisterRead_t {
  uint32_t flags;           /* +0 0 to 3 */
  uint16_t registerAddress; /* +4 */
  uint8_t device;           /* +6 */
  uint8_t reserved;         /* +7 0 */
} Qor_Lvds_FrameGrabber_Data_RegisterRead_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGrabber_Data_RegisterRead_t) == 8, "a register read is 8 bytes");

typedef struct Qor_Lvds_FrameGrabber_Data_RegisterReadResult_t {
  uint32_t reserved;  /* +0 0 */
  uint8_t value;      /* +4 */
  uint8_t reserved5;  /* +5 0 */
  uint16_t reserved6; /* +6 0 */
} Qor_Lvds_FrameGrabber_Data_RegisterReadResult_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGrabber_Data_RegisterReadResult_t) == 8, "a register read result is 8 bytes");

/* ---- set-up and information ---- */
QOR_API uint32_t Qor_Lvds_FrameGrabber_GetHardwareInfo(uint32_t port, uint32_t* hardware, uint32_t* version,
                                                       uint8_t* deserializer, uint8_t* state);
/* Flags QOR_LVDS_INIT_*; levels and the clock edge 0 or 1, the reserved bytes 11, 13 and 14 0. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_Init2(uint32_t port, uint32_t flags,
                                             const Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Init(uint32_t port, const Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters);
QOR_API uint32_t Qor_Lvds_FrameGrabber_GetInitInfo(uint32_t port, Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters);
/* Each output may be NULL. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_GetSyncInfo(uint32_t port, uint32_t* pixelClock, uint16_t* a, uint16_t* b,
                                                   uint16_t* c, uint16_t* d, uint32_t* e);
QOR_API uint32_t Qor_Lvds_FrameGrabber_GetSyncInfo2(uint32_t port, Qor_Lvds_FrameGrabber_SyncInfo2_t* info);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Start(uint32_t port, uint32_t flags);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Stop(uint32_t port, uint32_t flags);
/* *length: the room at value on entry, the value's length on return. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_SyncInfo_GetById(uint32_t port, uint32_t flags, uint16_t id, uint16_t* length,
                                                        void* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SetClockSource(uint32_t port, uint8_t mode);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Config_DeserializerVector(uint32_t port, uint8_t a, uint8_t b, uint8_t c,
                                                                 uint8_t d);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Config_DeserializerVector2(uint32_t port,
                                                                  const Qor_Lvds_DeserializerVector_t* vector);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Get_DeserializerVector2(uint32_t port,
                                                               const Qor_Lvds_DeserializerVector_t* request,
                                                               Qor_Lvds_DeserializerVector_t* result);

/* ---- capture ---- */
QOR_API uint32_t Qor_Lvds_FrameGrabber_StartCapturing(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_StopCapturing(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_InitCapturing(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_DeInitCapturing(uint32_t port);
/* One frame, captured and read out: *length gives the room at buffer and returns the frame's length (0: the grabber
 * had no frame). A frame that arrives torn (its length changing, ending early, chunks beyond their answers, a FIFO
 * block unlike its head) is refused with 0x2060007; one larger than the room with 0x2060006. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_Capture(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_CaptureToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length);
QOR_API uint32_t Qor_Lvds_FrameGrabber_ReadCapturedFrameToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length);
/* *flags bit 0 asks for the frame's time stamp (given where the read-out delivers one). The first call of a port
 * starts its capture (Qor_Lvds_FrameGrabber_StartCapturing) and returns that start's failure; so on the first
 * generation, which has no capture to start, it gives 0x2060009 "function not available" (there
 * Qor_Lvds_FrameGrabber_CaptureToBuffer captures). Once a PCIe DMA capture is configured, the frames come from its
 * ring. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_CaptureToBuffer2(uint32_t port, const uint32_t* flags, uint64_t* timeStamp,
                                                        uint8_t* buffer, uint32_t* length);
/* A captured frame as a bitmap file of width x height pixels (24 bits on the second generation, 32 on the first) in a
 * row order of Qor_Lvds_BitmapMode_t. A frame with fewer bytes than the file's pixels is refused (0x2060007). The
 * file is saved as Qor_Lvds_SaveBitmapToFile saves it: a capture that fails leaves the old file as it was. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_CaptureToFile(uint32_t port, uint16_t width, uint16_t height, const char* path);
QOR_API uint32_t Qor_Lvds_FrameGrabber_CaptureToFile2(uint32_t port, uint8_t mode, uint16_t width, uint16_t height,
                                                      const char* path);
QOR_API uint32_t Qor_Lvds_FrameGrabber_ReadCapturedFrameToFile(uint32_t port, uint16_t width, uint16_t height,
                                                               const char* path);
/* The area of the frame that is captured (lines and pixels, each at most 65535) and the pixel mode (0 to 8; 255 reads
 * back a mode this library does not know). A running capture pauses for the change and runs on afterwards. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_SetCaptureArea(uint32_t port, uint32_t flags, uint32_t verticalStart,
                                                      uint32_t horizontalStart, uint32_t verticalEnd,
                                                      uint32_t horizontalEnd);
QOR_API uint32_t Qor_Lvds_FrameGrabber_GetCaptureArea(uint32_t port, uint32_t* verticalStart, uint32_t* horizontalStart,
                                                      uint32_t* verticalEnd, uint32_t* horizontalEnd);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SetGrabberMode(uint32_t port, uint8_t mode);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SetPixelMode(uint32_t port, uint8_t mode);
QOR_API uint32_t Qor_Lvds_FrameGrabber_GetPixelMode(uint32_t port, uint8_t* mode);

/* ---- reference frames and comparison ---- */
/* The first generation takes at most 4194304 bytes. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_LoadReferenceFromBuffer(uint32_t port, const uint8_t* data, uint32_t length);
/* The pixel rows of a bitmap file, top-down whatever the file's order; the file is read as
 * Qor_Lvds_LoadBitmapDataFromFile reads it. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_LoadReferenceFromFile(uint32_t port, const char* path);
QOR_API uint32_t Qor_Lvds_FrameGrabber_ReadReferenceToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length);
QOR_API uint32_t Qor_Lvds_FrameGrabber_ReadReferenceToFile(uint32_t port, uint16_t width, uint16_t height,
                                                           const char* path);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Compare(uint32_t port, uint32_t* result);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SetBitMask(uint32_t port, uint32_t mask);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SetColourTolerance(uint32_t port, uint8_t red, uint8_t green, uint8_t blue);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SetCompareArea(uint32_t port,
                                                      const Qor_Lvds_FrameGrabber_SetCompareArea_Cmd_t* area);

/* ---- external trigger: bit 0 on, bit 1 armed, bit 2 triggered, bit 4 the trigger input (the first generation also
 * bits 3, 5 and 6 of its own) ---- */
QOR_API uint32_t Qor_Lvds_FrameGrabber_ExternalTriggerMode_Start(uint32_t port, uint32_t level);
QOR_API uint32_t Qor_Lvds_FrameGrabber_ExternalTriggerMode_Stop(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_ExternalTriggerMode_GetState(uint32_t port, uint32_t* state);

/* ---- properties: *length the room on entry, the value's length on return ---- */
QOR_API uint32_t Qor_Lvds_FrameGrabber_Property_SetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t length,
                                                        const uint8_t* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Property_GetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t* length,
                                                        uint8_t* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber_CaptureProperty_SetById(uint32_t port, uint8_t channel, uint8_t id,
                                                               uint16_t length, const uint8_t* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber_CaptureProperty_GetById(uint32_t port, uint8_t channel, uint8_t id,
                                                               uint16_t* length, void* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber_VideoSettings_Property_SetById(uint32_t port, uint16_t id, uint16_t length,
                                                                      const void* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber_VideoSettings_Property_GetById(uint32_t port, uint16_t id, uint16_t* length,
                                                                      void* value);

/* ---- the data channel, as the common data functions (qor_lvds_data.h) serve it; grabber property ids above 9 are
 * the common id 14 ---- */
QOR_API uint32_t Qor_Lvds_FrameGrabber_Data_Property_SetById(uint32_t port, uint16_t id, uint16_t length,
                                                             const void* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Data_Property_GetById(uint32_t port, uint16_t id, uint16_t* length, void* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Data_Register_Write(uint32_t port,
                                                           const Qor_Lvds_FrameGrabber_Data_RegisterWrite_t* record);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Data_Register_Read(uint32_t port,
                                                          const Qor_Lvds_FrameGrabber_Data_RegisterRead_t* request,
                                                          Qor_Lvds_FrameGrabber_Data_RegisterReadResult_t* result);
/* flags 0 only. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_Data_I2cTransfer(uint32_t port, const Qor_Lvds_Data_Transfer_t* request,
                                                        Qor_Lvds_Data_TransferResult_t* result);

QOR_END_DECLS

#endif
