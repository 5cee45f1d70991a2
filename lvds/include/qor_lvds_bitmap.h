/* libqor_api_lvds, bitmap files: captured frames are saved as bitmaps, reference and generator images are loaded from
 * them. The library's bitmap layout is its own: the file header is 16 bytes, two zero bytes following the magic "BM",
 * so every later field lies 2 bytes further on than in the common 14-byte form, and the pixel rows begin at 56.
 * Rows are padded to a multiple of 4 bytes; a negative height marks rows stored top-down, a positive one bottom-up.
 * All integers are little endian. */
#ifndef QOR_LVDS_BITMAP_H
#define QOR_LVDS_BITMAP_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

typedef struct __attribute__((packed)) Qor_Lvds_BitmapFileHeader_t {
  uint8_t magic[2];     /* +0 'B', 'M' */
  uint16_t zero;        /* +2 0 */
  uint32_t fileSize;    /* +4 the pixel data's size plus QOR_LVDS_BITMAP_PIXEL_OFFSET */
  uint32_t reserved;    /* +8 0 */
  uint32_t pixelOffset; /* +12 where the pixel rows begin */
} Qor_Lvds_BitmapFileHeader_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_BitmapFileHeader_t) == 16, "a bitmap file header is 16 bytes");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_BitmapFileHeader_t, pixelOffset) == 12, "pixel offset at 12");

typedef struct __attribute__((packed)) Qor_Lvds_BitmapInfoHeader_t {
  uint32_t size;         /* +16 in the file: 40 */
  int32_t width;         /* +20 pixels */
  int32_t height;        /* +24 rows: negative top-down, positive bottom-up */
  uint16_t planes;       /* +28 1 */
  uint16_t bitsPerPixel; /* +30 */
  uint32_t compression;  /* +32 0: none */
  uint32_t pixelSize;    /* +36 bytes of the padded rows */
  uint8_t unused[16];    /* +40 0 */
} Qor_Lvds_BitmapInfoHeader_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_BitmapInfoHeader_t) == 40, "a bitmap info header is 40 bytes");
QOR_STATIC_ASSERT(offsetof(Qor_Lvds_BitmapInfoHeader_t, pixelSize) == 20, "pixel size at 36 in the file");

/* Where the saved files' pixel rows begin: the two headers. */
#define QOR_LVDS_BITMAP_PIXEL_OFFSET 56u

typedef enum {
  QOR_LVDS_BITMAP_TOP_DOWN = 0, /* the rows in the order of the source */
  QOR_LVDS_BITMAP_BOTTOM_UP = 1 /* the last row of the source first */
} Qor_Lvds_BitmapMode_t;

/* Saves width x height pixels of bitsPerPixel (8, 16, 24 or 32) as a bitmap file. pixels holds the rows packed
 * (width x bitsPerPixel / 8 bytes each) and is converted in place to the file's padded rows, for which bufferSpace
 * bytes must be room enough (0x2060005 otherwise, before anything is changed or written). The file is written beside
 * the old one and takes its place only whole: a save that fails leaves the old file, or none, as it was. A path that
 * names a device or a pipe is written straight. */
QOR_API uint32_t Qor_Lvds_SaveBitmapToFile(uint32_t port, Qor_Lvds_BitmapMode_t mode, uint16_t width, uint16_t height,
                                           uint8_t bitsPerPixel, uint32_t bufferSpace, uint8_t* pixels,
                                           const char* path);

/* Pads packed rows to the file's row length in place and, with flip, reverses their order. *size: the packed data's
 * length on entry (at least height rows; with flip the last height rows are taken), the padded rows' length on
 * return. The padding bytes are 0. */
QOR_API uint32_t Qor_Lvds_Bitmap_BuildPixelArray(uint32_t port, bool flip, uint16_t width, uint16_t height,
                                                 uint8_t bitsPerPixel, uint32_t bufferSpace, uint32_t* size,
                                                 uint8_t* data);

/* Reads a bitmap file whole after checking its headers against the file: only a regular file (anything else, a FIFO
 * or a device, gives 0x2000108 at once), an uncompressed bitmap of 1 plane, 8 to 32
 * bits per pixel, width and height 1 to 65535, its declared file size the real one and its pixel rows within it.
 * A file that fails a check is refused (0x2060003) before its image is allocated. On success *image is the whole file,
 * which the caller frees with free(); a declared pixel size of 0 is replaced, in the image too, by the padded rows'
 * size. pixelOffset and pixelSize may be NULL. */
QOR_API uint32_t Qor_Lvds_LoadBitmapDataFromFile(uint32_t port, const char* path, uint8_t** image, uint32_t* fileSize,
                                                 uint32_t* pixelOffset, uint32_t* pixelSize);

QOR_END_DECLS

#endif
