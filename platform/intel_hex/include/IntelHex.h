/* libIntelHex: the binary image of an Intel HEX text.
 *
 * The text is a series of records ":LLAAAATT<data>CC" (hex digits of either case), separated by blanks, CR or LF.
 * Record types: 00 data, 01 end of file (last, nothing but blanks after it), 02 extended segment address, 03 start
 * segment address, 04 extended linear address, 05 start linear address. A text is valid when every record is well
 * formed (length, hex digits, checksum, the fixed length of types 01 to 05), its end record is present, its data
 * records hold at least one byte and no data byte lies above 0xFFFFFFFF.
 *
 * The image spans the text's data bytes from the lowest address to the highest: its first byte is the byte at the
 * lowest address. Where two records give the same address, the later one's byte stands. */
#ifndef INTEL_HEX_H
#define INTEL_HEX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define INTEL_HEX_API __attribute__((visibility("default")))

/* The largest image that either call accepts; a text whose data span more gives 0. */
#define INTEL_HEX_MAX_IMAGE_SIZE (256u * 1024u * 1024u)

/* The number of bytes of the text's image; 0 when the text is not valid (or null). */
INTEL_HEX_API uint32_t GetDataBufferSize(const char* text, uint32_t textLength);

/* Writes the text's image into buffer and returns its length. Bytes of the image that no record gives keep the
 * buffer's content. A text that is not valid, or a buffer smaller than the image, gives 0 and leaves the buffer as
 * it was. */
INTEL_HEX_API uint32_t ReadHexBuffer(const char* text, uint32_t textLength, uint8_t* buffer, uint32_t bufferSize);

#ifdef __cplusplus
}
#endif

#endif
