/* libqor_api_lvds, PCIe DMA capture: on the PCIe and PXIe grabbers the firmware writes each captured frame into a ring
 * of buffers in host memory, which the core library owns; once configured, Qor_Lvds_FrameGrabber_CaptureToBuffer2
 * takes the newest complete frame from the ring (older ones are skipped). */
#ifndef QOR_LVDS_GRABBER_DMA_H
#define QOR_LVDS_GRABBER_DMA_H

#include <stddef.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

#define QOR_LVDS_DMA_DEFAULTS 1u /* flags: DMA channel 3, 10 buffers; no buffer addresses are given back */
#define QOR_LVDS_DMA_DEFAULT_CHANNEL 3u
#define QOR_LVDS_DMA_DEFAULT_BUFFERS 10u

typedef struct Qor_Lvds_FrameGrabber_PcieDma_Config_t {
  uint32_t flags;       /* +0 QOR_LVDS_DMA_DEFAULTS or 0 */
  uint8_t dmaChannel;   /* +4 */
  uint8_t reserved[3];  /* +5 0 */
  uint32_t bufferCount; /* +8 at least 2: the firmware fills one buffer while the newest complete one is read */
} Qor_Lvds_FrameGrabber_PcieDma_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGrabber_PcieDma_Config_t) == 12, "a DMA configuration is 12 bytes");

/* Where a frame lies in each ring buffer, as the firmware reports it. */
typedef struct Qor_Lvds_FrameGrabber_PcieDma_Result_t {
  uint32_t zero;            /* +0 0 */
  uint32_t frameOffset;     /* +4 */
  uint32_t frameSize;       /* +8 */
  uint32_t timeStampOffset; /* +12 of the frame's u64 time stamp */
  uint32_t value14;         /* +16 capture property 14, passed on */
  uint32_t bufferSize;      /* +20 */
} Qor_Lvds_FrameGrabber_PcieDma_Result_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGrabber_PcieDma_Result_t) == 24, "a DMA result is 24 bytes");

/* Configures the port's capture into the ring and starts it; a capture configured before is reset first. The
 * firmware's frame geometry must lie within its buffers (else 0x2060011). addresses: room for bufferCount host
 * addresses of the buffers, or NULL (NULL with QOR_LVDS_DMA_DEFAULTS). A failure leaves no DMA capture. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_PcieDma_Config(uint32_t port,
                                                      const Qor_Lvds_FrameGrabber_PcieDma_Config_t* config,
                                                      Qor_Lvds_FrameGrabber_PcieDma_Result_t* result,
                                                      uint64_t* addresses);
/* The newest complete frame of the ring, waiting up to 1000 ms for one not read before (0x2060012). flags bit 0 asks
 * for its time stamp. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_PcieDma_CaptureToBuffer(uint32_t port, uint32_t flags, uint64_t* timeStamp,
                                                               uint8_t* buffer, uint32_t* length);
/* Stops the capture and the channel and gives the port's frames back to the firmware read-out. */
QOR_API uint32_t Qor_Lvds_FrameGrabber_PcieDma_Reset(uint32_t port);
/* Resets every port's DMA capture (run when the library is unloaded). */
QOR_API void Qor_Lvds_FrameGrabber_PcieDma_DeleteAllInfo(void);
QOR_API uint32_t Qor_Lvds_FrameGrabber_PcieDma_WriteLimit_Set(uint32_t port, uint32_t index);
QOR_API uint32_t Qor_Lvds_FrameGrabber_PcieDma_WritePosition_Get(uint32_t port, uint32_t* index);

QOR_END_DECLS

#endif
