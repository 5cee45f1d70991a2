/*
 * Carries out relay requests on relays held in FPGA registers. Each request's little-endian fields
 * are parsed, relay numbers are checked against the device's relay count, and register values are
 * read, changed and written back together, with the apply register written last. Reads and writes
 * touch only the registers that the relay count needs, at most eight.
 */
#include "fpga_relays.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "qor_error_codes.h"
#include "qor_shared/byte_reader.hpp"

namespace qor::daemon {
namespace {

constexpr uint8_t kFirstRelayRegister = 3;
constexpr size_t kRelayRegisters = 8;
constexpr uint8_t kApplyRegister = 2;
constexpr uint32_t kApply = 1;
constexpr uint32_t kRelaysPerRegister = 16;
constexpr uint32_t kAllRelays = 1;
constexpr size_t kMaxDirectBytes = 16;

using RelayRegisters = std::array<uint32_t, kRelayRegisters>;

// The registers the device's relays take; a last register only partly used counts.
size_t registersInUse(const Device& device) {
  const size_t relays = device.properties.relayCount;
  // Example: 20 relays take (20 + 15) / 16 = 2 registers; 200 relays would take 13 and are capped
  // at 8.
  return std::min(kRelayRegisters, (relays + kRelaysPerRegister - 1) / kRelaysPerRegister);
}

// Relay 17 is bit 0 of register index 1 (FPGA register 4), and relay 16 is bit 15 of index 0. Both
// helpers need a relay of at least 1, which checkRelay makes sure of before either is used.
uint32_t bitOf(uint8_t relay) { return 1u << ((relay - 1u) % kRelaysPerRegister); }
size_t registerOf(uint8_t relay) { return (relay - 1u) / kRelaysPerRegister; }

PathStatus tooShort(size_t length) {
  return pathError(QOR_ERR_SERVER_INVALID_PARAMETER, "relay request of %zu bytes is incomplete", length);
}

PathStatus checkRelay(const Device& device, uint8_t relay) {
  if (relay == 0) {
    return pathError(QOR_ERR_SERVER_INVALID_PARAMETER, "invalid relay number - relay numbers are starting with '1'");
  }
  // The second test refuses relays past the eighth register when the count exceeds 128: with 200
  // relays, relay 150 falls in index 9 and is refused.
  if (relay > device.properties.relayCount || registerOf(relay) >= registersInUse(device)) {
    return pathError(QOR_ERR_SERVER_INVALID_PARAMETER, "there are only %u relays on the selected hardware",
                     static_cast<unsigned>(device.properties.relayCount));
  }
  return {};
}

PathStatus readRegisters(Device& device, RelayRegisters& values) {
  for (size_t i = 0; i < registersInUse(device); ++i) {
    if (PathStatus status = device.fpgaRegisterRead(static_cast<uint8_t>(kFirstRelayRegister + i), values[i]);
        !status.ok()) {
      return status;
    }
  }
  return {};
}

PathStatus writeRegisters(Device& device, const RelayRegisters& values) {
  for (size_t i = 0; i < registersInUse(device); ++i) {
    if (PathStatus status = device.fpgaRegisterWrite(static_cast<uint8_t>(kFirstRelayRegister + i), values[i]);
        !status.ok()) {
      return status;
    }
  }
  // The apply register is written only after every relay register was written; a failed write
  // returns before it.
  return device.fpgaRegisterWrite(kApplyRegister, kApply);
}

// The relay numbers behind a u16 count at countOffset; none when the bytes end before them.
std::optional<Bytes> relayList(Bytes parameters, size_t countOffset) {
  const auto count = readU16LE(parameters, countOffset);
  const size_t first = countOffset + sizeof(uint16_t);
  // A count read succeeds only when the bytes reach first, so the subtraction cannot wrap; a list
  // shorter than its count is refused.
  if (!count || parameters.size() - first < *count) return std::nullopt;
  return parameters.subspan(first, *count);
}

PathStatus setOrReset(Device& device, bool set, Bytes parameters) {
  const auto flags = readU32LE(parameters, 0);
  const auto relays = relayList(parameters, sizeof(uint32_t));
  if (!flags || !relays) return tooShort(parameters.size());
  RelayRegisters values{};
  // With bit 0 of the flags the list is not consulted, and the in-use registers are written
  // without being read first.
  if ((*flags & kAllRelays) != 0) {
    values.fill(set ? 0xFFFFFFFFu : 0);
    return writeRegisters(device, values);
  }
  // Read, change, write: relays not named keep their state, and a bad number returns before any
  // register is written.
  if (PathStatus status = readRegisters(device, values); !status.ok()) return status;
  for (uint8_t relay : *relays) {
    if (PathStatus status = checkRelay(device, relay); !status.ok()) return status;
    uint32_t& value = values[registerOf(relay)];
    value = set ? value | bitOf(relay) : value & ~bitOf(relay);
  }
  return writeRegisters(device, values);
}

PathStatus setDirect(Device& device, Bytes parameters) {
  const auto bytes = relayList(parameters, 0);
  if (!bytes) return tooShort(parameters.size());
  if (bytes->size() > kMaxDirectBytes) {
    return pathError(QOR_ERR_SERVER_INVALID_PARAMETER, "only %u relay bytes are supported",
                     static_cast<unsigned>(kMaxDirectBytes));
  }
  std::array<uint8_t, kMaxDirectBytes> area{};
  std::copy(bytes->begin(), bytes->end(), area.begin());
  RelayRegisters values{};
  // Bytes 2k and 2k + 1 are the low and high halves of register index k, and bytes not sent stay
  // zero; with bytes 0x34 0x12, register 3 gets 0x1234.
  for (size_t i = 0; i < kRelayRegisters; ++i) values[i] = area[2 * i] | (uint32_t{area[2 * i + 1]} << 8);
  return writeRegisters(device, values);
}

PathStatus state(Device& device, Bytes parameters, Buffer answer, uint32_t& answerLength) {
  const auto relays = relayList(parameters, 0);
  if (!relays) return tooShort(parameters.size());
  // The answer needs room for the u16 count and one byte per relay, checked before any register is
  // read.
  if (answer.size() < sizeof(uint16_t) + relays->size()) {
    return pathError(QOR_ERR_SERVER_RESPONSE_BUFFER_TOO_SMALL, "the state of %zu relays does not fit", relays->size());
  }
  RelayRegisters values{};
  if (PathStatus status = readRegisters(device, values); !status.ok()) return status;
  for (uint8_t relay : *relays) {
    if (PathStatus status = checkRelay(device, relay); !status.ok()) return status;
  }
  const uint16_t count = static_cast<uint16_t>(relays->size());
  memcpy(answer.data(), &count, sizeof count);
  for (size_t i = 0; i < relays->size(); ++i) {
    const uint8_t relay = (*relays)[i];
    answer[sizeof count + i] = (values[registerOf(relay)] & bitOf(relay)) != 0 ? 1 : 0;
  }
  answerLength = static_cast<uint32_t>(sizeof count + relays->size());
  return {};
}

}  // namespace

PathStatus switchRelays(Device& device, RelayRequest request, Bytes parameters, Buffer answer, uint32_t& answerLength) {
  answerLength = 0;
  // A device without relays is refused before the parameters are parsed.
  if (device.properties.relayCount == 0) return functionNotAvailable();
  switch (request) {
    case RelayRequest::Set:
      return setOrReset(device, true, parameters);
    case RelayRequest::Reset:
      return setOrReset(device, false, parameters);
    case RelayRequest::SetDirect:
      return setDirect(device, parameters);
    case RelayRequest::State:
      return state(device, parameters, answer, answerLength);
  }
  // Sub-functions outside the four enumerators reach this line.
  return functionNotAvailable();
}

}  // namespace qor::daemon
