// Intel HEX texts written by srec_cat (Debian's srecord), which no one here wrote, from images of the tests: the
// reader and the firmware download are checked against them. Test tooling only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor::test {

// Bytes of an image at their address.
struct HexPiece {
  uint32_t address;
  std::vector<uint8_t> bytes;
};

// Writes the pieces as an Intel HEX file at path, srec_cat's output options added; false when srec_cat failed.
// Its input files go beside path.
bool writeIntelHex(const std::string& path, const std::vector<HexPiece>& pieces,
                   const std::vector<std::string>& outputOptions = {});

}  // namespace qor::test
