// What the FlexRay and Ethernet road tests read with: the last error's text; calls on a port and tables of refusals
// are qor_test/refused_calls.hpp's.
#pragma once

#include <string>

#include "qor_api.h"
#include "qor_test/refused_calls.hpp"

namespace qor::test {

inline std::string lastText() { return Qor_GetLastErrorDescription(); }

// The last error's text carries the given code text or detail.
inline bool saysSo(const char* text) { return lastText().find(std::string(" - ") + text) != std::string::npos; }

}  // namespace qor::test
