// Fuzzes the APIX configuration file's parser with whole files, and the messages built from what it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "apix/apix_config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor::lvds;
  // A fresh stream for each section, since parsing the first one consumes it.
  for (const char* section : {"TX_HEX:", "RX0_HEX:"}) {
    std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
    const ApixConfig config = parseApixConfig(file, section);
    if (config.values.size() > kApixConfigMaxValues) std::abort();
    if (config.error != ApixConfigError::None && !config.values.empty()) std::abort();
    size_t sent = 0;
    for (const auto& message : apixConfigMessages(config.values)) {
      // Each message carries a leading byte and at most kApixConfigChunk values; the sum of size
      // minus one over all messages must give back the parsed count, so no value is lost or sent
      // twice.
      if (message.empty() || message.size() > kApixConfigChunk + 1) std::abort();
      sent += message.size() - 1;
    }
    if (sent != config.values.size()) std::abort();
  }
  return 0;
}
