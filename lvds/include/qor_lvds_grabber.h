/* libqor_api_lvds, the frame grabbers: one API over the grabber models, each function checking the port (an LVDS
 * interface that grabs frames) before it dispatches by the model. */
#ifndef QOR_LVDS_GRABBER_H
#define QOR_LVDS_GRABBER_H

#include <stdbool.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_lvds_common.h"

QOR_BEGIN_DECLS

/* States of a firmware-command grabber's capture; the last is a wait target only. */
typedef enum {
  QOR_LVDS_CAPTURE_STOPPED = 0,
  QOR_LVDS_CAPTURE_CAPTURING = 1,
  QOR_LVDS_CAPTURE_INITIALISED = 2,
  QOR_LVDS_CAPTURE_STOPPED_OR_INITIALISED = 3
} Qor_Lvds_FrameGrabber2_CaptureState_t;

/* One frame, captured and read out: *length gives the room at buffer and returns the frame's length (0: the grabber
 * had no frame). A frame that arrives torn (its length changing, ending early, chunks beyond their answers) is refused
 * with 0x2060007; one larger than the room with 0x2060006. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_Capture(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_CaptureToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length);
QOR_API uint32_t Qor_Lvds_FrameGrabber_ReadCapturedFrameToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length);
/* *flags bit 0 asks for the frame's time stamp (given where the read-out delivers one). The first call of a port
 * starts its capture. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_CaptureToBuffer2(uint32_t port, const uint32_t* flags, uint64_t* timeStamp,
                                                        uint8_t* buffer, uint32_t* length);
/* The area of the frame that is captured (lines and pixels, each at most 65535) and the pixel mode (0 to 8; 255 reads
 * back a mode this library does not know). A running capture pauses for the change and runs on afterwards. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_SetCaptureArea(uint32_t port, uint32_t flags, uint32_t verticalStart,
                                                      uint32_t horizontalStart, uint32_t verticalEnd,
                                                      uint32_t horizontalEnd);
QOR_API uint32_t Qor_Lvds_FrameGrabber_GetCaptureArea(uint32_t port, uint32_t* verticalStart, uint32_t* horizontalStart,
                                                      uint32_t* verticalEnd, uint32_t* horizontalEnd);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SetPixelMode(uint32_t port, uint8_t mode);
QOR_API uint32_t Qor_Lvds_FrameGrabber_GetPixelMode(uint32_t port, uint8_t* mode);
QOR_API uint32_t Qor_Lvds_FrameGrabber_StartCapturing(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_StopCapturing(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_InitCapturing(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_DeInitCapturing(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Config_DeserializerVector2(uint32_t port,
                                                                  const Qor_Lvds_DeserializerVector_t* vector);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Get_DeserializerVector2(uint32_t port,
                                                               const Qor_Lvds_DeserializerVector_t* request,
                                                               Qor_Lvds_DeserializerVector_t* result);
QOR_API uint32_t Qor_Lvds_FrameGrabber_VideoSettings_Property_SetById(uint32_t port, uint16_t id, uint16_t length,
                                                                      const void* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber_VideoSettings_Property_GetById(uint32_t port, uint16_t id, uint16_t* length,
                                                                      void* value);

/* The firmware-command grabbers' capture control. Each waits (up to 2000 ms) for the state its command leads to. */
QOR_API uint32_t Qor_Lvds_FrameGrabber2_WaitForCaptureState(uint32_t port, uint32_t timeoutMs, uint32_t state);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_Capture_Start(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_Capture_Stop(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_Capture_Init(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_Capture_DeInit(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_SetCaptureArea(uint32_t port, uint32_t flags, uint32_t verticalStart,
                                                       uint32_t horizontalStart, uint32_t verticalEnd,
                                                       uint32_t horizontalEnd);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_GetCaptureArea(uint32_t port, uint32_t* verticalStart,
                                                       uint32_t* horizontalStart, uint32_t* verticalEnd,
                                                       uint32_t* horizontalEnd);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_SetPixelMode(uint32_t port, uint8_t mode);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_GetPixelMode(uint32_t port, uint8_t* mode);
/* The firmware-command grabbers' frames: a capture (bounded: 1000 ms busy, 1000 ms to end) and its read-out. */
QOR_API uint32_t Qor_Lvds_FrameGrabber2_Capture(uint32_t port, bool timeStamp);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_ReadCapturedFrameToBuffer(uint32_t port, bool withTimeStamp,
                                                                  uint64_t* timeStamp, uint8_t* buffer,
                                                                  uint32_t* length);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_CaptureToBuffer(uint32_t port, uint32_t flags, uint64_t* timeStamp,
                                                        uint8_t* buffer, uint32_t* length);

QOR_END_DECLS

#endif
