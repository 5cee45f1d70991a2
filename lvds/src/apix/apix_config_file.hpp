// An APIX chip configuration file: text in which a section line ("TX_HEX:" for the transmitter, "RX0_HEX:" for the
// receiver) is followed by byte values in hexadecimal, separated by a comma and optional white space, the first
// one after any white space. At most kMaxValues are taken; the values end at the first that does not follow this
// form. Lines may end in CR LF.
#pragma once

#include <cstdint>
#include <istream>
#include <string_view>
#include <vector>

namespace qor::lvds {

inline constexpr size_t kApixConfigMaxValues = 63;
inline constexpr size_t kApixConfigChunk = 32;

enum class ApixConfigError {
  None,
  NoSection,      // "could not find configuration data in file"
  InvalidFormat,  // "invalid data format": no first value, or a value above 0xFF
};

struct ApixConfig {
  ApixConfigError error = ApixConfigError::None;
  std::vector<uint8_t> values;
};

// section: the section's line without its line end.
ApixConfig parseApixConfig(std::istream& file, std::string_view section);

// The messages of APIX command 5 that carry the values: chunks of at most kApixConfigChunk values, each behind a
// byte of (its first value's offset + 1) with bit 7 set.
std::vector<std::vector<uint8_t>> apixConfigMessages(const std::vector<uint8_t>& values);

}  // namespace qor::lvds
