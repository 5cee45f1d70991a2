// What devices answer the daemon's discovery broadcast, in any shape: the answer is cut to the most a receive takes
// and ended as the receive ends it, and the parse reads nothing past it. An answer is taken only with the response
// text in it, and its record keeps the sender's address and leaves the list's own fields to the list.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "paths/map_ethernet.hpp"
#include "qor_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor::daemon;
  // Exactly as long as the answer and its end, so that a read past them is seen.
  const size_t length = std::min<size_t>(size, QOR_DISCOVERY_MAX_ANSWER);
  std::vector<char> text(length + 1, '\0');
  std::copy_n(data, length, text.begin());
  constexpr uint32_t kSender = 0x0100007F;
  EthernetDeviceRecord record{};
  record.deviceNumber = 0xEE;
  const bool taken = parseDiscoveryAnswer(text.data(), kSender, record);
  if (taken != (std::strstr(text.data(), QOR_DISCOVERY_RESPONSE) != nullptr)) std::abort();
  if (taken && (record.address != kSender || record.deviceNumber != 0 || record.reserved != 0)) std::abort();
  return 0;
}
