/*
 * Holds the interface check that opens every IO function, and the interface initialisation
 * command.
 */
#include "io_library.hpp"

#include "qor_io.h"

namespace qor::io {

uint32_t checkIoInterface(const kit::Call& call) {
  return call.checkInterface(QOR_INTERFACE_IO, "IO Interface expected");
}

}  // namespace qor::io

using qor::io::kIo;

uint32_t Qor_Io_InitInterface(uint32_t port, uint32_t flags) try {
  const qor::kit::Call call(kIo, port);
  if (uint32_t code = qor::io::checkIoInterface(call)) return code;
  // The interface lock must be held before the interface is initialised.
  if (uint32_t code = call.checkLock(QOR_LOCK_INTERFACE)) return code;
  if (uint32_t code = call.checkFlags(flags, QOR_IO_INIT_FLAGS)) return code;
  qor::kit::RecordWriter record(4);
  record.u8(0);
  // A zero byte, then one byte per flag bit 1, 2, 4, 8; flags 5 gives 0, 1, 0, 1, 0.
  for (uint32_t bit = 1; bit <= 4; bit <<= 1) record.u8((flags & bit) != 0 ? 1 : 0);
  constexpr uint8_t kInitInterface = 0x12;
  return call.send(kInitInterface, record);
} catch (...) {
  return kIo.failedCall(port);
}
