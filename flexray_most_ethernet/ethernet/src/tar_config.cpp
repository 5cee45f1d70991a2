// A TAR instance's socket (configure, sub-function 0): UDP or TCP over IPv4 or IPv6, or none.
#include "ethernet_library.hpp"
#include "qor_ethernet_tar.h"
#include "tar_command.hpp"

namespace qor::ethernet {
namespace {

// The enum value is the kind byte in the configure record. kOff (0) selects no socket. The other
// four values pick UDP or TCP over IPv4 or IPv6.
enum SocketKind : uint8_t { kOff = 0, kUdp4 = 1, kTcp4 = 2, kUdp6 = 3, kTcp6 = 4 };

// head() fills the first 12 of these 24 bytes. The two addresses and the two 16-bit ports fill the
// rest.
constexpr size_t kIpv4RecordBytes = 24;
// The IPv6 record has the same 12-byte head. After it come the two addresses, two ports and one
// trailing 32-bit value.
constexpr size_t kIpv6RecordBytes = 52;
// The switch-off record has no flags byte and no addresses. It holds only the sub-function, the
// instance, the kind and a zero 16-bit field.
constexpr size_t kOffRecordBytes = 8;

// The checks run in order, and the first nonzero code is returned. config->flags and
// config->reserved are read only after checkPointer has passed. Zero means the caller may build
// and send the record.
template <class Config>
uint32_t checkConfig(const kit::Call& call, const Config* config, uint32_t allowedFlags) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkFlags(config->flags, allowedFlags)) return code;
  return call.checkReserved(config->reserved);
}

// The head is 4 + 1 + 1 + 2 + 1 + 3 = 12 bytes. The cast keeps only the low 8 bits of flags.
kit::RecordWriter head(size_t bytes, uint8_t instance, SocketKind kind, uint32_t flags) {
  kit::RecordWriter record(bytes);
  record.u32(kTarConfigure).u8(instance).u8(kind).u16(0).u8(static_cast<uint8_t>(flags)).zeros(3);
  return record;
}

// The record is built only after checkConfig returns zero. exchangeTar's code becomes the result,
// so a firmware refusal reaches the caller unchanged.
uint32_t configure4(const kit::Call& call, const Qor_Ethernet_Tar_Config4_t* config, SocketKind kind,
                    uint32_t allowedFlags) {
  if (uint32_t code = checkConfig(call, config, allowedFlags)) return code;
  kit::RecordWriter record = head(kIpv4RecordBytes, config->instance, kind, config->flags);
  record.bytes(config->address1, sizeof config->address1).bytes(config->address2, sizeof config->address2);
  record.u16(config->port1).u16(config->port2);
  return exchangeTar(call, record);
}

// This matches configure4 except for the IPv6 record size and the 32-bit value after the ports.
uint32_t configure6(const kit::Call& call, const Qor_Ethernet_Tar_Config6_t* config, SocketKind kind,
                    uint32_t allowedFlags) {
  if (uint32_t code = checkConfig(call, config, allowedFlags)) return code;
  kit::RecordWriter record = head(kIpv6RecordBytes, config->instance, kind, config->flags);
  record.bytes(config->address1, sizeof config->address1).bytes(config->address2, sizeof config->address2);
  record.u16(config->port1).u16(config->port2).u32(config->value);
  return exchangeTar(call, record);
}

// An allowed mask of 0 means any set flag in config is refused. The instance and kOff are the only
// caller-derived content that is sent.
uint32_t switchOff(const kit::Call& call, const Qor_Ethernet_Tar_ConfigOff_t* config) {
  if (uint32_t code = checkConfig(call, config, 0)) return code;
  kit::RecordWriter record(kOffRecordBytes);
  record.u32(kTarConfigure).u8(config->instance).u8(kOff).u16(0);
  return exchangeTar(call, record);
}

}  // namespace
}  // namespace qor::ethernet

using namespace qor::ethernet;
using qor::kit::Call;

// The function try block keeps exceptions from crossing the C interface. On an exception,
// failedCall(port) supplies the returned code. The four configure entries differ only in the kind
// byte and the allowed flag mask.
uint32_t Qor_Ethernet_Tar_Config_Udp4(uint32_t port, const Qor_Ethernet_Tar_Config4_t* config) try {
  return configure4(Call(kEthernet, port), config, kUdp4, QOR_ETHERNET_TAR_UDP4_FLAGS);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Tar_Config_Tcp4(uint32_t port, const Qor_Ethernet_Tar_Config4_t* config) try {
  return configure4(Call(kEthernet, port), config, kTcp4, QOR_ETHERNET_TAR_TCP4_FLAGS);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Tar_Config_Udp6(uint32_t port, const Qor_Ethernet_Tar_Config6_t* config) try {
  return configure6(Call(kEthernet, port), config, kUdp6, QOR_ETHERNET_TAR_UDP6_FLAGS);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Tar_Config_Tcp6(uint32_t port, const Qor_Ethernet_Tar_Config6_t* config) try {
  return configure6(Call(kEthernet, port), config, kTcp6, QOR_ETHERNET_TAR_TCP6_FLAGS);
} catch (...) {
  return kEthernet.failedCall(port);
}

// Switching off takes its own config type. It goes through switchOff rather than configure4 or
// configure6.
uint32_t Qor_Ethernet_Tar_Config_Off(uint32_t port, const Qor_Ethernet_Tar_ConfigOff_t* config) try {
  return switchOff(Call(kEthernet, port), config);
} catch (...) {
  return kEthernet.failedCall(port);
}
