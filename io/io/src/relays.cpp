// Relays: on the relay port of a firmware device (which may be another controller's port, opened for the call), or
// in the FPGA registers the daemon switches.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "io_library.hpp"
#include "model_channels.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_fpga.h"
#include "qor_io.h"

namespace qor::io {
namespace {

// These command bytes go to the relay port. Set and reset carry a relay list, set direct carries a
// bit field, and state asks for the bit field back.
constexpr uint8_t kSetCommand = 0x81;
constexpr uint8_t kResetCommand = 0x82;
constexpr uint8_t kSetDirectCommand = 0x83;
constexpr uint8_t kStateCommand = 0x84;
// Size of the record head. Set and reset write {u16 count, u8 all, u8 0}; set direct writes {u16
// byteCount, u16 0}. Both are four bytes.
constexpr size_t kRecordHead = 4;
// The state answer begins with u16 field bytes and u16 relay count, and the bit field follows.
constexpr size_t kStateHead = 4;
// When the state query in Qor_Io_Relays_GetNumberOfRelays returns this code, the call succeeds
// with a count of 0.
constexpr uint32_t kFirmwareHasNone = 2;
constexpr uint16_t kMostFpgaRelayBytes = 16;
// 16 bytes hold 128 relays. This sizes the request and reply arrays in fpgaStateDirect.
constexpr uint16_t kMostFpgaRelays = 8 * kMostFpgaRelayBytes;

// These are the values of QOR_PROPERTY_INTERFACE_HOST. Firmware sends relay commands, Fpga calls
// the Qor_Fpga_Relays_* functions, and WithoutRelays fails.
enum class InterfaceHost : uint32_t { Firmware = 0, Fpga = 1, WithoutRelays = 2 };

// Which road the port's relays take; a failure when neither.
uint32_t relayHost(const kit::Call& call, InterfaceHost* host) {
  uint32_t value = 0;
  // A failed property read is returned as it is, and *host is left untouched.
  if (uint32_t code = Qor_GetPropertyById(call.port(), QOR_PROPERTY_INTERFACE_HOST, &value)) return code;
  switch (static_cast<InterfaceHost>(value)) {
    case InterfaceHost::Firmware:
    case InterfaceHost::Fpga:
      *host = static_cast<InterfaceHost>(value);
      return 0;
    case InterfaceHost::WithoutRelays:
      return call.fail(kit::GeneralError::WrongInterfaceType, "function not available on this device type");
  }
  // A value outside the three known hosts falls through the switch and ends here.
  return call.fail(kit::GeneralError::WrongInterfaceType, "interface host is unknown");
}

// The port that switches this port's relays: the port itself or another controller's, found open in this process or
// opened for the call; one opened for it is closed on every path.
class RelayPort {
 public:
  // QOR_NO_PORT with opened_ at 0 means there is nothing to close.
  RelayPort() = default;
  RelayPort(const RelayPort&) = delete;
  RelayPort& operator=(const RelayPort&) = delete;
  // The destructor closes the port on early returns too, but it drops the close's result.
  ~RelayPort() { close(); }

  // Qor_GetRelayPort fills port_ and sets opened_ when the port was opened for this call.
  uint32_t open(uint32_t port) { return Qor_GetRelayPort(port, &port_, &opened_); }
  uint32_t port() const { return port_; }
  // 0, or the close's result for a port opened for the call.
  uint32_t close() {
    if (!opened_) return 0;
    // opened_ is cleared before closing, so the destructor after an explicit close() returns 0 and
    // does not close the port twice.
    opened_ = 0;
    return Qor_CloseInterface(port_);
  }

 private:
  uint32_t port_ = QOR_NO_PORT;
  uint8_t opened_ = 0;
};

// Runs command(Call) on the relay port: the command's failure comes first, else the close's result.
template <class Command>
uint32_t onRelayPort(const kit::Call& call, Command command) {
  RelayPort relay;
  if (uint32_t code = relay.open(call.port())) return code;
  // The command gets a Call on the same library but bound to the relay port.
  const uint32_t code = command(kit::Call(call.library(), relay.port()));
  const uint32_t closed = relay.close();
  // A command failure outranks the close's failure. For example, command 0 and close 5 gives 5,
  // and command 3 and close 5 gives 3.
  return code != 0 ? code : closed;
}

// The state answer {u16 bytes, u16 relays, bit field}: both counts are checked against the bytes that arrived.
struct RelayState {
  std::vector<uint8_t> answer;
  uint16_t fieldBytes = 0;
  uint16_t relays = 0;
  // Relays count from 1 and the bits are little-endian within each byte. Relay 10 reads answer[4 +
  // 1] bit 1. The caller must keep relay between 1 and relays; queryState guarantees the bytes
  // exist.
  bool isSet(uint16_t relay) const { return (answer[kStateHead + (relay - 1) / 8] >> ((relay - 1) % 8)) & 1; }
};

// Sent on the relay port; a bad answer is recorded on the caller's.
uint32_t queryState(const kit::Call& call, const kit::Call& relayCall, RelayState& state) {
  // The state command sends an empty body.
  if (uint32_t code = relayCall.exchange(kStateCommand, 0, kit::RecordWriter(0), state.answer)) return code;
  const kit::AnswerReader reader(state.answer);
  // The four head bytes are checked before the two u16 counts are read.
  if (uint32_t code = call.checkAnswer(reader, kStateHead)) return code;
  state.fieldBytes = reader.u16(0);
  state.relays = reader.u16(2);
  // For example, fieldBytes 2 and relays 20 give max(2, 3) = 3, so 7 bytes are needed. This covers
  // both isSet and the fieldBytes copy in GetStateDirect.
  const size_t needed = kStateHead + std::max<size_t>(state.fieldBytes, (size_t{state.relays} + 7) / 8);
  return call.checkAnswer(reader, needed);
}

// Qor_Io_Relays_Set and Qor_Io_Relays_Reset share this code. set chooses the command and which
// FPGA function is called.
uint32_t switchRelays(const kit::Call& call, bool set, uint32_t flags, uint16_t count, const uint8_t* relays) {
  if (uint32_t code = checkIoInterface(call)) return code;
  // QOR_IO_RELAYS_ALL is the only flag accepted.
  if (uint32_t code = call.checkFlags(flags, QOR_IO_RELAYS_ALL)) return code;
  const bool all = flags == QOR_IO_RELAYS_ALL;
  // The relay list is read only when it is used, so with all or with count 0, relays may be null.
  if (!all && count != 0) {
    if (uint32_t code = call.checkPointer(relays, "relays")) return code;
  }
  InterfaceHost host{};
  if (uint32_t code = relayHost(call, &host)) return code;
  // The FPGA path takes flags, count and relays unchanged on the caller's port, and no relay port
  // is opened.
  if (host == InterfaceHost::Fpga) {
    return set ? Qor_Fpga_Relays_Set(call.port(), flags, count, relays)
               : Qor_Fpga_Relays_Reset(call.port(), flags, count, relays);
  }
  // count 3 without all gives a 7-byte record; all gives 4 bytes, and count is still written in
  // the head.
  kit::RecordWriter record(kRecordHead + (all ? 0 : count));
  record.u16(count).u8(all ? 1 : 0).u8(0);
  if (!all) record.bytes(relays, count);
  const uint8_t command = set ? kSetCommand : kResetCommand;
  // The lambda holds record by reference, and record outlives onRelayPort.
  return onRelayPort(call, [&](const kit::Call& relayCall) { return relayCall.send(command, record); });
}

// Builds the direct bit field from the FPGA's per-relay states, using the same bit layout as
// RelayState::isSet.
uint32_t fpgaStateDirect(const kit::Call& call, uint16_t byteCount, uint8_t* bits) {
  if (byteCount > kMostFpgaRelayBytes) {
    return call.fail(kit::GeneralError::InvalidParameter, "invalid numberOfRelaysBytes");
  }
  // The device must have a relay port, although the FPGA functions work on the caller's port.
  if (uint32_t code = RelayPort().open(call.port())) return code;
  // byteCount 2 asks for relays 1 to 16.
  const uint16_t relays = static_cast<uint16_t>(8 * byteCount);
  std::array<uint8_t, kMostFpgaRelays> request{};
  std::array<uint8_t, kMostFpgaRelays> reply{};
  for (uint16_t i = 0; i < relays; ++i) request[i] = static_cast<uint8_t>(i + 1);
  // With byteCount 0 the FPGA is not called, and the call succeeds with nothing written.
  if (relays != 0) {
    if (uint32_t code = Qor_Fpga_Relays_GetState(call.port(), relays, request.data(), reply.data())) return code;
  }
  // The bits are cleared first, so only relays whose reply has its low bit set end up as 1.
  std::fill_n(bits, byteCount, 0);
  for (uint16_t i = 0; i < relays; ++i) {
    // Index i holds relay i+1. For example, i = 9 sets bits[1] bit 1.
    if (reply[i] & 1) bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  return 0;
}

}  // namespace
}  // namespace qor::io

using qor::io::checkIoInterface;
using qor::io::InterfaceHost;
using qor::io::kIo;
using qor::kit::Call;

// Each exported entry turns an escaping exception into kIo.failedCall(port).
uint32_t Qor_Io_Relays_Set(uint32_t port, uint32_t flags, uint16_t count, const uint8_t* relays) try {
  return qor::io::switchRelays(Call(kIo, port), true, flags, count, relays);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Relays_Reset(uint32_t port, uint32_t flags, uint16_t count, const uint8_t* relays) try {
  return qor::io::switchRelays(Call(kIo, port), false, flags, count, relays);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Relays_SetDirect(uint32_t port, uint16_t byteCount, const uint8_t* bits) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (byteCount != 0) {
    if (uint32_t code = call.checkPointer(bits, "bits")) return code;
  }
  InterfaceHost host{};
  if (uint32_t code = qor::io::relayHost(call, &host)) return code;
  // The FPGA handles the bit field itself on the caller's port.
  if (host == InterfaceHost::Fpga) return Qor_Fpga_Relays_SetDirect(port, byteCount, bits);
  qor::kit::RecordWriter record(qor::io::kRecordHead + byteCount);
  // The head holds the byte count and a zero u16, and the caller's bytes follow unchanged.
  record.u16(byteCount).u16(0).bytes(bits, byteCount);
  return qor::io::onRelayPort(
      call, [&](const Call& relayCall) { return relayCall.send(qor::io::kSetDirectCommand, record); });
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Relays_GetState(uint32_t port, uint16_t count, const uint8_t* relays, uint8_t* states) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (count != 0) {
    if (uint32_t code = call.checkPointer(relays, "relays")) return code;
    if (uint32_t code = call.checkPointer(states, "states")) return code;
  }
  InterfaceHost host{};
  if (uint32_t code = qor::io::relayHost(call, &host)) return code;
  if (host == InterfaceHost::Fpga) return Qor_Fpga_Relays_GetState(port, count, relays, states);
  qor::io::RelayState state;
  // The whole state is fetched once and the relay port is closed before any relay number is
  // checked.
  if (uint32_t code = qor::io::onRelayPort(
          call, [&](const Call& relayCall) { return qor::io::queryState(call, relayCall, state); })) {
    return code;
  }
  // An invalid number ends the loop, and states for the entries before it are already written.
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t relay = relays[i];
    if (relay == 0) {
      return call.fail(qor::kit::GeneralError::InvalidParameter,
                       "invalid relay number - relay numbers are starting with '1'");
    }
    // With 8 relays on the device, relay 9 fails here.
    if (relay > state.relays) {
      return call.fail(qor::kit::GeneralError::InvalidParameter, "there are only %u relays on the selected hardware",
                       state.relays);
    }
    states[i] = state.isSet(relay) ? 1 : 0;
  }
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Relays_GetStateDirect(uint32_t port, uint16_t byteCount, uint8_t* bits) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (byteCount != 0) {
    if (uint32_t code = call.checkPointer(bits, "bits")) return code;
  }
  InterfaceHost host{};
  if (uint32_t code = qor::io::relayHost(call, &host)) return code;
  if (host == InterfaceHost::Fpga) return qor::io::fpgaStateDirect(call, byteCount, bits);
  qor::io::RelayState state;
  if (uint32_t code = qor::io::onRelayPort(
          call, [&](const Call& relayCall) { return qor::io::queryState(call, relayCall, state); })) {
    return code;
  }
  // Zero-filling first leaves the caller's bytes past the device's field at 0.
  std::fill_n(bits, byteCount, 0);
  // fieldBytes 2 and byteCount 4 copy 2 bytes, and the last 2 stay 0. fieldBytes 4 and byteCount 2
  // copy 2 bytes, and the rest are not returned.
  const size_t copied = std::min<size_t>(state.fieldBytes, byteCount);
  if (copied != 0) std::memcpy(bits, state.answer.data() + qor::io::kStateHead, copied);
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Relays_GetNumberOfRelays(uint32_t port, uint16_t* count) try {
  const Call call(kIo, port);
  // Zeroed before any check, so every failure after this leaves 0 in a non-null count.
  if (count != nullptr) *count = 0;
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  const std::optional<qor::IoFacts> row = qor::io::modelChannels(Qor_GetHostInterfaceType(port));
  if (!row) return call.fail(QOR_ERR_API_UNKNOWN_DEVICE_TYPE);
  // For this model row the count is taken from the table, and the device is not asked.
  if (row->relays == qor::IoCount::None) {
    *count = row->fixedRelays;
    return 0;
  }
  // A model family without relays has no relay port.
  qor::io::RelayPort relay;
  // An invalid-device-type answer from the open counts as success with 0 relays.
  if (uint32_t code = relay.open(port)) return code == QOR_ERR_API_INVALID_DEVICE_TYPE ? 0 : code;
  qor::io::RelayState state;
  // The query runs directly on the relay port, and the RelayPort destructor closes it on the early
  // returns.
  if (uint32_t code = qor::io::queryState(call, Call(kIo, relay.port()), state)) {
    return code == qor::io::kFirmwareHasNone ? 0 : code;
  }
  // A failed close is returned before the count is written, so *count stays 0.
  if (uint32_t code = relay.close()) return code;
  *count = state.relays;
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}
