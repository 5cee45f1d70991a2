// The sequence controller's answers of its file list in any shape: a file name reaches the caller's buffer only with
// its terminator and within the buffer's size, as the answer spelt it up to its first NUL or its end.
// Input: bytes 0-1 the caller's buffer size (u16); then the answer of the file-name query.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sequence_library.hpp"

namespace {

using namespace qor::sequence;

// A port that no process opened: failures are recorded for the process only.
constexpr uint32_t kPort = 254;
constexpr size_t kNameOffset = 12;

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint16_t room = static_cast<uint16_t>(data[0] | data[1] << 8);
  const std::vector<uint8_t> answer(data + 2, data + size);
  const qor::kit::Call call(kSequence, kPort);
  // Exactly room bytes, so that the sanitizer sees a byte beyond them.
  const auto name = std::make_unique<char[]>(std::max<size_t>(room, 1));
  uint32_t fileIndex = 0xFFFFFFFF;
  if (fileNameOf(call, answer, room, &fileIndex, name.get()) != 0) {
    require(fileIndex == 0xFFFFFFFF);
    return 0;
  }
  const auto first = answer.begin() + kNameOffset;
  const size_t spelt = static_cast<size_t>(std::find(first, answer.end(), uint8_t{0}) - first);
  require(spelt < room && std::strlen(name.get()) == spelt);
  require(spelt == 0 || std::memcmp(name.get(), answer.data() + kNameOffset, spelt) == 0);
  return 0;
}
