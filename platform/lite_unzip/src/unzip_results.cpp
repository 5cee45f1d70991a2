/*
 * Turns result codes into fixed texts and folds libzip's error codes into the coarser UNZIP_*
 * results. One mapping is for opening an archive, the other for opening or reading an item. Each
 * function is a single switch, so any code it does not list falls to its default: an unknown text,
 * no archive, or unreadable data.
 */
#include "unzip_results.hpp"

#include <zip.h>

#include "LiteUnzip.h"

namespace lite_unzip {

// Returns a string literal, so the pointer stays valid for the life of the program. Every code not
// listed gets the same fallback text.
const char* resultText(uint32_t result) {
  switch (result) {
    case UNZIP_OK:
      return "success";
    case UNZIP_ERR_ARGUMENT:
      return "invalid argument";
    case UNZIP_ERR_OPEN:
      return "the archive cannot be opened or read";
    case UNZIP_ERR_NOT_ARCHIVE:
      return "not a ZIP archive, or a damaged one";
    case UNZIP_ERR_MEMORY:
      return "not enough memory";
    case UNZIP_DIRECTORY:
      return "the item is a directory";
    case UNZIP_ERR_INDEX:
      return "no such item";
    case UNZIP_ERR_BUFFER:
      return "buffer smaller than the item";
    case UNZIP_ERR_CRC:
      return "CRC error: the item's data are damaged";
    case UNZIP_ERR_SIZE:
      return "the item's data differ in size from the archive's directory";
    case UNZIP_ERR_DATA:
      return "the item's data cannot be read or inflated";
    case UNZIP_ERR_UNSUPPORTED:
      return "compression or encryption method not supported";
    case UNZIP_ERR_NAME:
      return "item name too long";
    case UNZIP_ERR_PASSWORD:
      return "password required or wrong";
    default:
      return "unknown result";
  }
}

// Only memory and the four file-access errors keep a meaning of their own. Anything else libzip
// reports while opening, such as a wrong signature or an inconsistent directory, is told as no
// archive.
uint32_t openResult(int zipError) {
  switch (zipError) {
    case ZIP_ER_MEMORY:
      return UNZIP_ERR_MEMORY;
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
      return UNZIP_ERR_OPEN;
    default:
      return UNZIP_ERR_NOT_ARCHIVE;
  }
}

// Here ZIP_ER_INCONS means a size that differs from the directory, while on open the same code
// falls to no archive. Every other error, a zlib failure included, becomes a data error.
uint32_t extractionResult(int zipError) {
  switch (zipError) {
    case ZIP_ER_MEMORY:
      return UNZIP_ERR_MEMORY;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return UNZIP_ERR_PASSWORD;
    case ZIP_ER_CRC:
      return UNZIP_ERR_CRC;
    case ZIP_ER_INCONS:
      return UNZIP_ERR_SIZE;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
      return UNZIP_ERR_UNSUPPORTED;
    default:
      return UNZIP_ERR_DATA;
  }
}

}  // namespace lite_unzip
