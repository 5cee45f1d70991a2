// Tables of calls that a library refuses before it sends anything, each with the code it returns and the detail its
// last error carries; and the first check of every function: a handle that is a port, and a port that the function
// serves (of its library's interface type, or of a model that has the function).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_helpers.h"

namespace qor::test {

using PortCall = std::function<uint32_t(uint32_t port)>;

// The last error's whole description: the code, the core's text for it and the detail, if any.
inline std::string described(uint32_t code, const std::string& detail) {
  char text[512];
  snprintf(text, sizeof text, "0x%08X - %s", code, Qor_Error_GetErrorDescription(code));
  return detail.empty() ? text : text + (" - " + detail);
}

// A call refused before anything is sent: its code and the detail it records (none when empty or null).
struct Refusal {
  const char* name;
  PortCall call;
  uint32_t code;
  const char* text;
};

// Each call on the port with its code and, when it has one, its detail.
inline void expectRefusals(uint32_t port, std::span<const Refusal> cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(port), c.code) << Qor_GetLastErrorDescription();
    if (c.text != nullptr && *c.text != '\0') {
      const std::string description = Qor_GetLastErrorDescription();
      EXPECT_NE(description.find(std::string(" - ") + c.text), std::string::npos) << description;
    }
  }
}

// In their order, each with its code's whole description.
inline void expectDescribedRefusals(uint32_t port, std::span<const Refusal> cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(port), c.code);
    EXPECT_EQ(Qor_GetLastErrorDescription(), described(c.code, c.text ? c.text : ""));
  }
}

// A handle beyond every port.
inline constexpr uint32_t kHandleOfNoPort = 0x7777;

// What a function answers a port that it does not serve: its code and its detail.
struct WrongPort {
  uint32_t code;
  const char* text;
};

// A call of a table that names its calls.
struct NamedCall {
  const char* name;
  PortCall call;
};

// Each call refuses an open port that it does not serve with the code and whole description given, and a handle that
// no port has with the core's code.
inline void expectEachRefusesOtherPorts(std::span<const NamedCall> calls, const WrongPort& wrong, uint32_t otherPort,
                                        uint32_t noPort) {
  for (const NamedCall& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(otherPort), wrong.code);
    EXPECT_EQ(Qor_GetLastErrorDescription(), described(wrong.code, wrong.text));
    EXPECT_EQ(c.call(noPort), QOR_ERR_API_INVALID_PORT_HANDLE);
  }
}

// The same for a table of calls that it names by their place.
inline void expectEachRefusesOtherPorts(std::span<const PortCall> calls, const WrongPort& wrong, uint32_t otherPort,
                                        uint32_t noPort) {
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string name = "call " + std::to_string(i);
    const NamedCall named{name.c_str(), calls[i]};
    expectEachRefusesOtherPorts(std::span(&named, 1), wrong, otherPort, noPort);
  }
}

}  // namespace qor::test
