// A port that a function opens for itself (a second controller or interface of the same device): closed when the
// guard ends unless closed (with the core's code) before.
#pragma once

#include <cstdint>

#include "qor_api.h"

namespace qor::kit {

class OpenPort {
 public:
  OpenPort() = default;
  explicit OpenPort(uint32_t port) : port_(port) {}
  OpenPort(const OpenPort&) = delete;
  OpenPort& operator=(const OpenPort&) = delete;
  ~OpenPort() { close(); }

  // Opens the interface of the descriptor with Qor_OpenInterface2's flags; the core's code on failure.
  uint32_t open(uint32_t flags, Qor_InterfaceInfo_t descriptor) {
    close();
    uint32_t port = QOR_NO_PORT;
    if (uint32_t code = Qor_OpenInterface2(flags, &descriptor, &port)) return code;
    port_ = port;
    return 0;
  }

  uint32_t get() const { return port_; }
  bool isOpen() const { return port_ != QOR_NO_PORT; }
  // Where an open function writes the handle; the port held before is closed first.
  uint32_t* receive() {
    close();
    return &port_;
  }
  uint32_t close() {
    if (port_ == QOR_NO_PORT) return 0;
    const uint32_t port = port_;
    port_ = QOR_NO_PORT;
    return Qor_CloseInterface(port);
  }

 private:
  uint32_t port_ = QOR_NO_PORT;
};

}  // namespace qor::kit
