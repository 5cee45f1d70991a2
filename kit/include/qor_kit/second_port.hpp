// A library that works on another controller of the application's device opens a port of its own for the length of
// one call and closes it on every way out. close() gives the close's code, for the call whose own work succeeded.
#pragma once

#include <cstdint>

#include "qor_api.h"

namespace qor::kit {

class SecondPort {
 public:
  SecondPort() = default;
  ~SecondPort() { close(); }
  SecondPort(const SecondPort&) = delete;
  SecondPort& operator=(const SecondPort&) = delete;

  // Opens the interface of the descriptor with Qor_OpenInterface2's flags; the core's code on failure.
  uint32_t open(uint32_t flags, Qor_InterfaceInfo_t descriptor) {
    close();
    uint32_t port = QOR_NO_PORT;
    if (uint32_t code = Qor_OpenInterface2(flags, &descriptor, &port)) return code;
    port_ = port;
    return 0;
  }
  uint32_t port() const { return port_; }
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
