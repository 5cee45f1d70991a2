// The device's listing answers, broken in any way: a name never runs past the answer, a directory name always ends
// with its NUL inside the answer.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "listing_answers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  if (const auto name = qor::fs::fileNameIn(answer); name && name->size() + 4 > size) std::abort();
  if (const auto directory = qor::fs::directoryNameIn(answer)) {
    if (directory->length >= directory->bytes.size() || directory->bytes[directory->length] != 0) std::abort();
    if (directory->bytes.data() + directory->bytes.size() != data + size) std::abort();
  }
  return 0;
}
