/* libLiteUnzip: the items of a ZIP archive (ZIP64 included), extracted whole into the caller's memory.
 *
 * An item extracts only when all of it does: its data must inflate to exactly the uncompressed size that the
 * archive's directory gives and match the directory's CRC-32, else the result says which check failed and the
 * buffer's content is undefined. Items encrypted with the traditional ZIP password scheme need the archive's
 * password at UnzipOpenFileA. Every call returns one of the UNZIP_* results; UnzipFormatMessageA gives its text. */
#ifndef LITE_UNZIP_H
#define LITE_UNZIP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LITE_UNZIP_API __attribute__((visibility("default")))

#define UNZIP_OK 0u
#define UNZIP_ERR_ARGUMENT 1u     /* a handle, path, record or buffer missing */
#define UNZIP_ERR_OPEN 2u         /* the file cannot be opened or read */
#define UNZIP_ERR_NOT_ARCHIVE 3u  /* not a ZIP archive, or its directory is damaged */
#define UNZIP_ERR_MEMORY 4u       /* not enough memory */
#define UNZIP_DIRECTORY 5u        /* the item is a directory: there is nothing to extract, and that is no error */
#define UNZIP_ERR_INDEX 6u        /* no item of that index */
#define UNZIP_ERR_BUFFER 7u       /* the buffer is smaller than the item */
#define UNZIP_ERR_CRC 8u          /* the data do not match the directory's CRC-32 */
#define UNZIP_ERR_SIZE 9u         /* the data are longer or shorter than the directory says */
#define UNZIP_ERR_DATA 10u        /* the data cannot be read or inflated */
#define UNZIP_ERR_UNSUPPORTED 11u /* a compression or encryption method this library lacks */
#define UNZIP_ERR_NAME 12u        /* the item's name is longer than the record holds */
#define UNZIP_ERR_PASSWORD 19u    /* the item is encrypted and no password, or a wrong one, was given */

#define UNZIP_NAME_SIZE 1024u

/* An open archive. */
typedef struct UnzipArchive* UnzipHandle;

/* One item: set index, the calls fill the rest. */
typedef struct UnzipItem {
  int32_t index;              /* +0 the item, 0 .. count - 1; -1 asks UnzipGetItemA for the count */
  uint32_t reserved;          /* +4 0 */
  uint64_t uncompressedSize;  /* +8 */
  uint64_t compressedSize;    /* +16 */
  char name[UNZIP_NAME_SIZE]; /* +24 the name in the archive, directories included, NUL-terminated */
} UnzipItem;

/* Opens the archive; password (null: none) serves every encrypted item. *handle is null on failure. Only a regular
 * file is an archive: anything else (a FIFO, a device, a directory) gives UNZIP_ERR_OPEN at once. */
LITE_UNZIP_API uint32_t UnzipOpenFileA(UnzipHandle* handle, const char* path, const char* password);
/* With item->index -1: item->index becomes the number of items. With an index of an item: its sizes and name. */
LITE_UNZIP_API uint32_t UnzipGetItemA(UnzipHandle handle, UnzipItem* item);
/* Extracts the item item->index into buffer, which holds size bytes, and fills the record as UnzipGetItemA does.
 * UNZIP_DIRECTORY for a directory item, whose buffer is left untouched. */
LITE_UNZIP_API uint32_t UnzipItemToBuffer(UnzipHandle handle, void* buffer, uint64_t size, UnzipItem* item);
/* Takes the next piece of an item's data; a result other than UNZIP_OK ends the extraction with that result. */
typedef uint32_t (*UnzipSink)(void* context, const void* data, uint64_t length);
/* Extracts the item item->index piece by piece, in order, as its data inflate, and fills the record as UnzipGetItemA
 * does: a reader that keeps the pieces holds what arrived, whatever size the directory claims. Data beyond the
 * directory's size end the extraction at once (UNZIP_ERR_SIZE); the size and the CRC-32 of the whole are checked
 * behind the last piece, so any result other than UNZIP_OK means that what the sink took is not the item.
 * UNZIP_DIRECTORY for a directory item, whose sink is not called. */
LITE_UNZIP_API uint32_t UnzipItemToSink(UnzipHandle handle, UnzipItem* item, UnzipSink sink, void* context);
/* Closes the archive; a null handle is fine. */
LITE_UNZIP_API uint32_t UnzipClose(UnzipHandle handle);
/* The result's text, cut to size bytes with its NUL; returns the text's length without the NUL. */
LITE_UNZIP_API uint32_t UnzipFormatMessageA(uint32_t result, char* text, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
