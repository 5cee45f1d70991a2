// What the device and configuration files hand the library, in any shape: an update message is walked without reading
// outside it or handing out a piece beyond a value's room, and an RBS file's command and XML sections always lie
// inside the file, with every command frame as long as its record says.
// Input: byte 0 bit 0 chooses the update message (0) or the RBS file (1); the rest is that message or file.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "qor_cyclor_signal.h"
#include "qor_protocol.h"
#include "signals/rbs_file.hpp"
#include "signals/update_message.hpp"

namespace {

using namespace qor::cyclor;

void require(bool holds) {
  if (!holds) std::abort();
}

bool inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void walkMessage(std::span<const uint8_t> message) {
  walkUpdates(message, QOR_CYCLOR_SIGNAL_VALUE_SIZE, [&](const UpdatePiece& piece) {
    require(inside(piece.bytes, message));
    require(piece.offset + piece.bytes.size() <= QOR_CYCLOR_SIGNAL_VALUE_SIZE);
    require(piece.total <= QOR_CYCLOR_SIGNAL_VALUE_SIZE);
  });
}

void readFile(std::span<const uint8_t> file) {
  // The commands before a refused record are sent too: they hold the same rules.
  for (const RbsCommand& command : commandsOf(file, 4096 + QOR_FRAME_HEADER_SIZE).commands) {
    require(inside(command.parameters, file));
    require(command.parameters.size() <= 4096);
  }
  std::span<const uint8_t> xml;
  if (!xmlSectionOf(file, xml)) require(inside(xml, file));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if ((data[0] & 0x1) == 0) {
    walkMessage(rest);
  } else {
    readFile(rest);
  }
  return 0;
}
