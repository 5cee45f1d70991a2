/* libqor_api_lvds, the functions of each grabber generation under the grabber API (qor_lvds_grabber.h), and its
 * capture table. Each checks that the port is an LVDS interface (the second generation's, that firmware serves it)
 * and does its generation's work, without the API's dispatch by model. */
#ifndef QOR_LVDS_GRABBER_GENERATIONS_H
#define QOR_LVDS_GRABBER_GENERATIONS_H

#include <stdbool.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_lvds_grabber.h"

QOR_BEGIN_DECLS

/* ---- the first generation, on its FPGA's registers and FIFO ---- */
QOR_API uint32_t Qor_Lvds_FrameGrabber1_GetHardwareInfo(uint32_t port, uint32_t* hardware, uint32_t* version,
                                                        uint8_t* deserializer, uint8_t* state);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_GetInitInfo(uint32_t port, Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters);
/* Waits up to 500 ms for the pixel clock's measurement (0 when none shows); each output may be NULL. */
QOR_API uint32_t Qor_Lvds_FrameGrabber1_GetSyncInfo(uint32_t port, uint32_t* pixelClock, uint16_t* a, uint16_t* b,
                                                    uint16_t* c, uint16_t* d, uint32_t* e);
/* Waits up to 500 ms for the frame. */
QOR_API uint32_t Qor_Lvds_FrameGrabber1_Capture(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_ReadCapturedFrameToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length);
/* flags bit 0 (a time stamp) is refused: the FPGA has none. */
QOR_API uint32_t Qor_Lvds_FrameGrabber1_CaptureToBuffer(uint32_t port, uint32_t flags, uint64_t* timeStamp,
                                                        uint8_t* buffer, uint32_t* length);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_ReadCapturedFrameToFile(uint32_t port, uint8_t mode, uint16_t width,
                                                                uint16_t height, const char* path);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_LoadReferenceFromBuffer(uint32_t port, const uint8_t* data, uint32_t length);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_ReadReferenceToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_ReadReferenceToFile(uint32_t port, uint16_t width, uint16_t height,
                                                            const char* path);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_Compare(uint32_t port, uint32_t* result);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_SetBitMask(uint32_t port, uint32_t mask);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_ExternalTriggerMode_Start(uint32_t port, uint32_t level);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_ExternalTriggerMode_Stop(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_ExternalTriggerMode_GetState(uint32_t port, uint32_t* state);
QOR_API uint32_t Qor_Lvds_FrameGrabber1_SetClockSource(uint32_t port, uint8_t mode);

/* ---- the second generation, on firmware commands ---- */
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

QOR_API uint32_t Qor_Lvds_FrameGrabber2_GetHardwareInfo(uint32_t port, uint32_t* hardware, uint32_t* version,
                                                        uint8_t* deserializer, uint8_t* state);
/* Only for the deserializers that take four registers; others answer 0x206000E. */
QOR_API uint32_t Qor_Lvds_FrameGrabber2_Config_DeserializerVector(uint32_t port, uint8_t a, uint8_t b, uint8_t c,
                                                                  uint8_t d);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_GetInitInfo(uint32_t port, Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters);
/* Every value is checked before the capture is stopped for the initialisation. */
QOR_API uint32_t Qor_Lvds_FrameGrabber2_Init(uint32_t port, uint32_t flags,
                                             const Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_GetSyncInfo(uint32_t port, uint32_t* pixelClock, uint16_t* a, uint16_t* b,
                                                    uint16_t* c, uint16_t* d, uint32_t* e);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_SyncInfo_PermanentScan_Start(uint32_t port, uint32_t flags);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_SyncInfo_PermanentScan_Stop(uint32_t port, uint32_t flags);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_SyncInfo_GetById(uint32_t port, uint32_t flags, uint16_t id, uint16_t* length,
                                                         uint8_t* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SyncInfo_IfScan_Start(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SyncInfo_IfScan_Stop(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetVcs(uint32_t port, uint32_t flags, uint16_t* length,
                                                              void* data);
QOR_API uint32_t Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts(
    uint32_t port, const Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts_Cmd_t* request, uint16_t* length, void* data);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_SetGrabberMode(uint32_t port, uint8_t mode);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_Property_SetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t length,
                                                         const uint8_t* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_Property_GetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t* length,
                                                         uint8_t* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_CaptureProperty_SetById(uint32_t port, uint8_t channel, uint8_t id,
                                                                uint16_t length, const uint8_t* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_CaptureProperty_GetById(uint32_t port, uint8_t channel, uint8_t id,
                                                                uint16_t* length, void* value);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_ReadCapturedFrameToFile(uint32_t port, uint8_t mode, uint16_t width,
                                                                uint16_t height, const char* path);
/* Through the device's file-system controller, whose port is opened for it and closed again. */
QOR_API uint32_t Qor_Lvds_FrameGrabber2_LoadReferenceFromBuffer(uint32_t port, const uint8_t* data, uint32_t length);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_Compare(uint32_t port, uint32_t* result);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_SetBitMask(uint32_t port, uint32_t mask);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_SetColourTolerance(uint32_t port, uint8_t red, uint8_t green, uint8_t blue);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_SetCompareArea(uint32_t port,
                                                       const Qor_Lvds_FrameGrabber_SetCompareArea_Cmd_t* area);
/* Through the device's I/O controller, whose port is opened for it and closed again. */
QOR_API uint32_t Qor_Lvds_FrameGrabber2_ExternalTriggerMode_Start(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_ExternalTriggerMode_Stop(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber2_ExternalTriggerMode_GetState(uint32_t port, uint32_t* state);

/* ---- the capture table: which function captures a port's frames for Qor_Lvds_FrameGrabber_CaptureToBuffer2 ---- */
/* The PCIe DMA capture takes the port's frames / gives them back to the firmware read-out. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_Dma_Enable(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGrabber_Dma_Disable(uint32_t port);
/* Undoes every port's capture path (run when the library is unloaded). */
QOR_API void Qor_Lvds_FrameGrabber_Reset(void);

QOR_END_DECLS

#endif
