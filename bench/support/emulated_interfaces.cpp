/*
 * Starts emulated devices served over TCP on loopback and prepares what the library needs to open
 * them and exchange echo commands with them. startInterface pairs a Device with a TcpFrontEnd at
 * 127.0.0.(2 + index) on one shared port, and interfaceInfo puts that address and port into the
 * record that openInterface passes to Qor_OpenInterface. EchoDevices runs its devices in a forked
 * child, which ends only when the parent closes a pipe. echoRound sends a patterned command and
 * checks what comes back.
 */
#include "emulated_interfaces.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_support.hpp"
#include "qor_emulator/frame.hpp"

namespace qor::bench {
namespace {
constexpr uint16_t kTcpPort = 5134;
}  // namespace

EmulatedInterface startInterface(int index, InterfaceKind kind) {
  EmulatedInterface interface;
  emulator::Identity identity;
  identity.deviceCode = kind.deviceCode;
  identity.interfaces = {{kind.firmwareInterface, 1}};
  interface.model = kind.model;
  // Each device gets its own number: index 2 gives 1002.
  interface.device = std::make_unique<emulator::Device>(emulator::DeviceConfig{1000u + index, kind.model, identity});
  interface.device->recorder().setEnabled(false);
  const std::string address = "127.0.0." + std::to_string(2 + index);
  interface.network = std::make_unique<emulator::TcpFrontEnd>(*interface.device, address, kTcpPort);
  interface.network->start();
  return interface;
}

Qor_InterfaceInfo_t interfaceInfo(const std::string& address, InterfaceKind kind) {
  Qor_InterfaceInfo_t info{};
  info.hostInterfaceType = kind.model;
  info.controllerNumber = 1;
  info.interfaceNumber = 1;
  info.flags = QOR_INTERFACE_FLAG_ETHERNET;
  info.deviceNumber = kTcpPort;
  // The address is cut to the field's size, and the zeroed record leaves any bytes after a shorter
  // address at zero.
  memcpy(info.ipAddress, address.data(), std::min(address.size(), sizeof info.ipAddress));
  return info;
}

EchoDevices::EchoDevices(int count, uint8_t command) {
  // Close-on-exec: a client program started later must not hold the keep-alive pipe open.
  int keepAlive[2], ready[2];
  if (pipe2(keepAlive, O_CLOEXEC) != 0) return;
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(keepAlive[0]);
    close(keepAlive[1]);
    return;
  }
  // The child builds and serves the devices, and the parent keeps only the pipe ends it needs.
  process_ = fork();
  if (process_ == 0) {
    close(keepAlive[1]);
    close(ready[0]);
    std::vector<EmulatedInterface> interfaces;
    for (int i = 0; i < count; ++i) {
      interfaces.push_back(startInterface(i));
      interfaces.back().device->onCommand(command, [](const emulator::ReceivedFrame& frame) -> emulator::Reply {
        return frame.response(frame.parameters().empty() ? frame.parameters() : frame.parameters().subspan(1), 1);
      });
    }
    // This byte unblocks the parent's read, so the constructor returns only once every interface
    // has started.
    const char started = 1;
    [[maybe_unused]] const ssize_t told = write(ready[1], &started, 1);
    char ignored;
    // The loop ends when the read returns 0, once every write end is closed, which happens in the
    // destructor.
    while (read(keepAlive[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  close(keepAlive[0]);
  close(ready[1]);
  keepAlive_ = keepAlive[1];
  char started = 0;
  // The read blocks until the child reports started; it also returns if the child dies first.
  [[maybe_unused]] const ssize_t heard = read(ready[0], &started, 1);
  close(ready[0]);
}

// The pipe is closed before waitpid because the child waits for that end of stream, so waiting
// first would never return.
EchoDevices::~EchoDevices() {
  if (keepAlive_ != -1) close(keepAlive_);
  if (process_ > 0) waitpid(process_, nullptr, 0);
}

FloorDevice floorDeviceAt(const std::string& address, uint8_t command) { return {address, kTcpPort, command}; }

bool openInterface(EmulatedInterface& interface) {
  // Only the model comes from the interface; the other kind fields keep their defaults.
  InterfaceKind kind;
  kind.model = interface.model;
  const Qor_InterfaceInfo_t info = interfaceInfo(interface.network->address(), kind);
  if (Qor_OpenInterface(&info, &interface.port) == 0) return true;
  std::printf("open failed: %s\n", Qor_GetLastErrorDescription());
  return false;
}

uint8_t applicationOf(uint32_t port) {
  uint32_t application = 0;
  Qor_GetPropertyById(port, QOR_PROPERTY_APPLICATION_INDEX, &application);
  // The property is read into a 32-bit value and only its low byte is kept.
  return static_cast<uint8_t>(application);
}

bool echoRound(uint32_t port, uint8_t command, size_t parameterBytes, uint64_t serial) {
  uint8_t parameters[64];
  uint8_t response[64];
  // The sent length is clamped to the buffer: 100 bytes requested sends 64.
  const std::span<uint8_t> sent(parameters, std::min(parameterBytes, sizeof parameters));
  fillPattern(sent, serial);
  uint32_t size = sizeof response;
  return Qor_CommandWithResponseEx(port, 0, command, 1, sent.data(), static_cast<uint32_t>(sent.size()), response,
                                   &size) == 0 &&
         size == sent.size() && hasPattern({response, size}, serial);
}

}  // namespace qor::bench
