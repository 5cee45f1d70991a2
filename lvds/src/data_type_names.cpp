// The names of video data types by interface kind: MIPI CSI-2 (kind 2, the low byte of the type), the one packed pixel
// stream type of kind 3, and MIPI DSI (kind 4).
#include <cstdint>
#include <span>

#include "qor_lvds_common.h"

namespace {

// Pairs a numeric data type with its display name. Each table is scanned in order, and the first
// matching entry wins.
struct DataTypeName {
  uint32_t type;
  const char* name;
};

constexpr DataTypeName kCsi2[] = {
    {0, "Frame Start"},
    {1, "Frame End"},
    {2, "Line Start"},
    {3, "Line End"},
    {16, "NULL"},
    {17, "Blanking"},
    {18, "Embedded"},
    {24, "YUV420_8_BIT"},
    {25, "YUV420_10_BIT"},
    {26, "YUV420_8_BIT_LEGACY"},
    {28, "YUV420_8_BIT_CHROMA_SHIFTED"},
    {29, "YUV420_10_BIT_CHROMA_SHIFTED"},
    {30, "YUV422_8_BIT"},
    {31, "YUV422_10_BIT"},
    {32, "RGB444"},
    {33, "RGB555"},
    {34, "RGB565"},
    {35, "RGB666"},
    {36, "RGB888"},
    {40, "RAW6"},
    {41, "RAW7"},
    {42, "RAW8"},
    {43, "RAW10"},
    {44, "RAW12"},
    {45, "RAW14"},
    {46, "RAW16"},
    {47, "RAW20"},
    {48, "User defined 8 bit data type 1"},
    {49, "User defined 8 bit data type 2"},
    {50, "User defined 8 bit data type 3"},
    {51, "User defined 8 bit data type 4"},
    {52, "User defined 8 bit data type 5"},
    {53, "User defined 8 bit data type 6"},
    {54, "User defined 8 bit data type 7"},
    {55, "User defined 8 bit data type 8"},
};

// Kind 3 has a single entry, so every value except 0x3E is unknown.
constexpr DataTypeName kPackedPixelStream[] = {{0x3E, "PACKED_PIXEL_STREAM__RGB888_24"}};

// The spellings are the names callers compare with, kept as they are.
constexpr DataTypeName kDsi[] = {
    {1, "SYNC_EVENT__V_SYNC_START"},
    {2, "COLOR_MODE_OFF"},
    {3, "GENERIC_SHORT_WRITE_0"},
    {4, "GENERIC_READ_0"},
    {5, "DCS_SHORT_WRITE_0"},
    {6, "DCS_READ_0"},
    {7, "COMPRESSION_MODE"},
    {8, "EOTP"},
    {9, "NULL"},
    {10, "PPS"},
    {11, "COMPRESSED_PIXEL_STREAM"},
    {12, "LOOSLY_PACKED_PIXEL_STREAM__YCBCR422_20_24"},
    {13, "PACKED_PIXEL_STREAM__RGB101010_30"},
    {14, "PACKED_PIXEL_STREAM__RGB565_16"},
    {17, "SYNC_EVENT__V_SYNC_END"},
    {18, "COLOR_MODE_ON"},
    {19, "GENERIC_SHORT_WRITE_1"},
    {20, "GENERIC_READ_1"},
    {21, "DCS_SHORT_WRITE_1"},
    {22, "EXECUTE_QUEUE"},
    {25, "BLANKING"},
    {28, "PACKED_PIXEL_STREAM__YCBCR422_24"},
    {29, "PACKED_PIXEL_STREAM__RGB121212_36"},
    {30, "PACKED_PIXEL_STREAM__RGB666_18"},
    {33, "SYNC_EVENT__H_SYNC_START"},
    {34, "SHUTDOWN_PERIPHERAL"},
    {35, "GENERIC_SHORT_WRITE_2"},
    {36, "GENERIC_READ_2"},
    {41, "GENERIC_LONG_WRITE"},
    {44, "PACKED_PIXEL_STREAM__YCBCR422_16"},
    {46, "LOOSLY_PACKED_PIXEL_STREAM__RGB666_18_24"},
    {49, "SYNC_EVENT__H_SYNC_END"},
    {50, "TURN_ON_PERIPHERAL"},
    {55, "SET_MAXIMUM_RETURN_PACKET_SIZE"},
    {57, "DCS_LONG_WRITE"},
    {61, "PACKED_PIXEL_STREAM__YCBCR420_12"},
    {62, "PACKED_PIXEL_STREAM__RGB888_24"},
};

// Shared text for any type not found in a table. It lives in static storage, so callers never free
// it.
constexpr const char* kUnknownDataType = "unknown data type";

// A linear search that never returns null: a miss yields kUnknownDataType.
const char* nameIn(std::span<const DataTypeName> names, uint32_t type) {
  for (const DataTypeName& entry : names) {
    if (entry.type == type) return entry.name;
  }
  return kUnknownDataType;
}

}  // namespace

// For example, kind 4 with type 62 gives "PACKED_PIXEL_STREAM__RGB888_24", and kind 3 with 0x3E
// gives the same text from a different table.
extern "C" const char* Qor_Lvds_GetDataTypeName_ByIfType(uint32_t interfaceKind, uint32_t dataType) {
  constexpr uint32_t kCsi2Kind = 2;
  constexpr uint32_t kPackedPixelKind = 3;
  constexpr uint32_t kDsiKind = 4;
  switch (interfaceKind) {
    case kCsi2Kind:
      // Bits above the low byte are ignored, so 0x12A and 0x2A both resolve to 42, "RAW8".
      return nameIn(kCsi2, dataType & 0xFFu);
    case kPackedPixelKind:
      return nameIn(kPackedPixelStream, dataType);
    case kDsiKind:
      return nameIn(kDsi, dataType);
    default:
      // Kinds above 4 get "unknown interface type", while kinds 0 and 1 are reported as an unknown
      // data type instead.
      return interfaceKind > kDsiKind ? "unknown interface type" : kUnknownDataType;
  }
}
