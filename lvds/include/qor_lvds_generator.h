/* libqor_api_lvds, the frame generators: video from images stored in the generator's memory (256 files, numbered 0 to
 * 255), from a buffer the application sends, or a uniform colour; the display's properties and timing, the generator's
 * own properties, the video multiplexer's source and the generator's raw data. The functions work on the frame
 * generator models only (0x2060009 "LVDS Frame Generator device expected" on others); the property and multiplexer
 * functions on any LVDS port. Timing values, colours, buffer fields and property values pass to the generator
 * unchanged. A function that waits long for the generator (a delete, a display, the display properties, an upload)
 * raises the port's response time-out for the while and sets it back afterwards, whatever the outcome. */
#ifndef QOR_LVDS_GENERATOR_H
#define QOR_LVDS_GENERATOR_H

#include <stddef.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

#define QOR_LVDS_GENERATOR_FILES 256u

/* pixelClock: 1, 2 or 3; the timing bytes pass to the generator unchanged. */
typedef struct __attribute__((packed)) Qor_Lvds_FrameGenerator_DisplayProperties_t {
  uint8_t pixelClock;
  uint8_t reserved[3];
  uint8_t timing[32];
} Qor_Lvds_FrameGenerator_DisplayProperties_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGenerator_DisplayProperties_t) == 36, "display properties are 36 bytes");

/* A display's timing: the pixel clock, then each direction's blank (front porch, sync and back porch), total (blank
 * and the visible pixels or lines), sync width and front porch. */
typedef struct __attribute__((packed)) Qor_Lvds_FrameGenerator_Timing_t {
  uint32_t pixelClock;
  uint32_t horizontalBlank;
  uint32_t horizontalTotal;
  uint32_t horizontalSync;
  uint32_t horizontalFrontPorch;
  uint32_t verticalBlank;
  uint32_t verticalTotal;
  uint32_t verticalSync;
  uint32_t verticalFrontPorch;
} Qor_Lvds_FrameGenerator_Timing_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGenerator_Timing_t) == 36, "a timing is 36 bytes");

/* flags bits 0 to 2 pass to the generator; with bit 0 the call does not wait longer than the port's time-out. */
#define QOR_LVDS_GENERATOR_DISPLAY_NO_WAIT 0x01u

typedef struct __attribute__((packed)) Qor_Lvds_FrameGenerator_DisplayProperties2_t {
  uint32_t flags;
  Qor_Lvds_FrameGenerator_Timing_t timing;
} Qor_Lvds_FrameGenerator_DisplayProperties2_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGenerator_DisplayProperties2_t) == 40, "display properties 2 are 40 bytes");

/* Display codes of the hardware information: 0 for a display the library does not know. */
typedef struct __attribute__((packed)) Qor_Lvds_FrameGenerator_HardwareInfo_t {
  uint8_t information[32];
  uint16_t value;
  uint8_t displayCode;
  uint8_t kind; /* 1, 2 or 3; 0 for one the library does not know */
} Qor_Lvds_FrameGenerator_HardwareInfo_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGenerator_HardwareInfo_t) == 36, "hardware information is 36 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_FrameGenerator_HardwareInfo2_t {
  uint32_t reserved;
  Qor_Lvds_FrameGenerator_Timing_t timing;
  uint16_t value;
  uint8_t displayCode;
  uint8_t reserved2;
} Qor_Lvds_FrameGenerator_HardwareInfo2_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGenerator_HardwareInfo2_t) == 44, "hardware information 2 is 44 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_FrameGenerator_FileInfo_t {
  uint8_t valid; /* 1: the file holds an image */
  uint8_t reserved;
  uint16_t bitsPerPixel;
  uint32_t value;
  uint32_t width;
  uint32_t height;
} Qor_Lvds_FrameGenerator_FileInfo_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGenerator_FileInfo_t) == 16, "file information is 16 bytes");

/* The generator's memory: the numbers of the files it holds, fileCount of them. flag is 1 when the generator reports
 * its list whole, or named more files than it counted (the list then ends at the count). */
typedef struct __attribute__((packed)) Qor_Lvds_FrameGenerator_MemoryInfo_t {
  uint32_t flag;
  uint32_t first;
  uint32_t second;
  uint32_t fileCount;
  uint8_t files[QOR_LVDS_GENERATOR_FILES];
} Qor_Lvds_FrameGenerator_MemoryInfo_t;
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_FrameGenerator_MemoryInfo_t, files) == 16, "files at 16");

/* A buffer to display: length bytes of data; flags 0. */
typedef struct __attribute__((packed)) Qor_Lvds_FrameGenerator_DisplayBuffer_t {
  uint32_t flags;
  uint32_t length;
  uint16_t fields[4];
} Qor_Lvds_FrameGenerator_DisplayBuffer_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGenerator_DisplayBuffer_t) == 16, "a display buffer record is 16 bytes");

/* The video multiplexer's sources; flags 0 or 1. */
typedef struct __attribute__((packed)) Qor_Lvds_FrameGenerator_MuxSource_t {
  uint32_t flags;
  uint8_t first;
  uint8_t second;
  uint16_t reserved;
} Qor_Lvds_FrameGenerator_MuxSource_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGenerator_MuxSource_t) == 8, "a multiplexer source record is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_FrameGenerator_MuxSourceResult_t {
  uint8_t first;
  uint8_t second;
  uint16_t reserved;
} Qor_Lvds_FrameGenerator_MuxSourceResult_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_FrameGenerator_MuxSourceResult_t) == 4, "a multiplexer source result is 4 bytes");

/* ---- the image store ---- */
/* Stores a bitmap file (qor_lvds_bitmap.h) as it is, after its headers passed the loader's checks. */
QOR_API uint32_t Qor_Lvds_FrameGenerator_SaveFile(uint32_t port, uint8_t file, const char* path);
QOR_API uint32_t Qor_Lvds_FrameGenerator_DeleteFile(uint32_t port, uint8_t file);
/* Waits up to 205 s for the generator. */
QOR_API uint32_t Qor_Lvds_FrameGenerator_DeleteAll(uint32_t port);
QOR_API uint32_t Qor_Lvds_FrameGenerator_GetFileInfo(uint32_t port, uint8_t file,
                                                     Qor_Lvds_FrameGenerator_FileInfo_t* info);
QOR_API uint32_t Qor_Lvds_FrameGenerator_GetMemoryInfo(uint32_t port, Qor_Lvds_FrameGenerator_MemoryInfo_t* info);
/* The file's preview, a tenth of its width and height, saved as a bitmap file (top-down rows). */
QOR_API uint32_t Qor_Lvds_FrameGenerator_GetPreviewImage(uint32_t port, uint8_t file, const char* path);
/* The stored file as the generator gives it back, written to path beside the old file, whose place it takes only
 * whole: a read-back that fails leaves the old file, or none, as it was. A generator whose chunks disagree with what
 * it announced is refused (0x2060003 "reported file size is corrupt"). */
QOR_API uint32_t Qor_Lvds_FrameGenerator_GetImage(uint32_t port, uint8_t file, const char* path);

/* ---- the display ---- */
QOR_API uint32_t Qor_Lvds_FrameGenerator_DisplayFile(uint32_t port, uint8_t file);
QOR_API uint32_t Qor_Lvds_FrameGenerator_InterleaveFiles(uint32_t port, uint8_t first, uint8_t second);
QOR_API uint32_t Qor_Lvds_FrameGenerator_DisplayColour(uint32_t port, uint32_t first, uint32_t second, uint8_t colour0,
                                                       uint8_t colour1, uint8_t colour2);
QOR_API uint32_t Qor_Lvds_FrameGenerator_DisplayBuffer(uint32_t port,
                                                       const Qor_Lvds_FrameGenerator_DisplayBuffer_t* buffer,
                                                       const uint8_t* data);
QOR_API uint32_t Qor_Lvds_FrameGenerator_SetDisplayProperties(
    uint32_t port, const Qor_Lvds_FrameGenerator_DisplayProperties_t* properties);
QOR_API uint32_t Qor_Lvds_FrameGenerator_SetDisplayProperties2(
    uint32_t port, const Qor_Lvds_FrameGenerator_DisplayProperties2_t* properties);
QOR_API uint32_t Qor_Lvds_FrameGenerator_GetHardwareInfo(uint32_t port, Qor_Lvds_FrameGenerator_HardwareInfo_t* info);
QOR_API uint32_t Qor_Lvds_FrameGenerator_GetHardwareInfo2(uint32_t port, Qor_Lvds_FrameGenerator_HardwareInfo2_t* info);

/* ---- properties, the multiplexer's source and raw data ---- */
/* ids 0 to 11; *length: the room at value on entry, the value's length on return. */
QOR_API uint32_t Qor_Lvds_FrameGenerator_Property_SetById(uint32_t port, uint8_t channel, uint16_t id, uint16_t length,
                                                          const void* value);
QOR_API uint32_t Qor_Lvds_FrameGenerator_Property_GetById(uint32_t port, uint8_t channel, uint16_t id, uint16_t* length,
                                                          void* value);
QOR_API uint32_t Qor_Lvds_FrameGenerator_MuxSource_Set(uint32_t port,
                                                       const Qor_Lvds_FrameGenerator_MuxSource_t* source);
/* flags: four reserved bytes (0). */
QOR_API uint32_t Qor_Lvds_FrameGenerator_MuxSource_Get(uint32_t port, const uint8_t flags[4],
                                                       Qor_Lvds_FrameGenerator_MuxSourceResult_t* result);
/* flags 0; at most 8 bytes. */
QOR_API uint32_t Qor_Lvds_FrameGenerator_Data_Write(uint32_t port, uint32_t flags, uint32_t count, const uint8_t* data);
/* flags 0; *length: the room at data on entry, the bytes read on return. More bytes than the room: the room is
 * filled and 0x206000C returned. */
QOR_API uint32_t Qor_Lvds_FrameGenerator_Data_Read(uint32_t port, uint32_t flags, uint32_t* length, void* data);

QOR_END_DECLS

#endif
