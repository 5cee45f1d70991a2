/*
 * Maps readRegularFile's outcome, bounded by kMaxFlashFileSize, to a result: the text moved out on
 * success, file-not-found when the file cannot be opened, and a file error naming the bound when
 * it is too large.
 */
#include "flash_files.hpp"

#include "flasher_library.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_regular_file.hpp"

namespace qor::flasher {

uint32_t readFlashFile(const char* path, std::string& text) {
  RegularFileText file = readRegularFile(path, kMaxFlashFileSize);
  switch (file.outcome) {
    case RegularFileText::Outcome::Read:
      text = std::move(file.text);
      return 0;
    case RegularFileText::Outcome::CannotOpen:
      return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_FILE_NOT_FOUND, "failed to open file '%s'", path);
    case RegularFileText::Outcome::TooLarge:
      return fail(kFileError, "file '%s' is larger than %zu bytes", path, kMaxFlashFileSize);
    // Other outcomes get the open-failure text as a file error.
    default:
      return fail(kFileError, "failed to open file '%s'", path);
  }
}

}  // namespace qor::flasher
