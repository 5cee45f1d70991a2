/*
 * Maps a model name from a Target line to its host interface type by walking a fixed table in
 * order and testing each row's text as a prefix of the name. The first row that matches wins, so a
 * name with trailing characters still maps, and a name that no row prefixes (the empty name
 * included) yields no value.
 */
#include "update_targets.hpp"

namespace qor::flasher {
namespace {

struct TargetRow {
  std::string_view name;
  uint32_t hostType;
};

// In the order the names are compared; the first row that matches wins. One name stands twice, as it always has.
constexpr TargetRow kTargets[] = {
    {"ZENO_CAN_94_PLUS", 31}, {"ZENO_CAN_9420", 44},  {"ZENO_CRX_9450", 46}, {"ZENO_FLEX_9460", 47},
    {"ZENO_LIN_9440", 45},    {"ZENO_MOST_9430", 41}, {"ETH7310", 58},       {"ETH7300", 77},
    {"ETH73400", 63},         {"ETH7320", 59},        {"ETH7330", 60},       {"ETH7350", 61},
    {"ETH7360", 62},          {"ETH8200", 76},        {"ETH8240", 75},       {"QorCRX9535", 74},
    {"QorPCIE9510", 78},      {"MIRO_CRX_3", 32},     {"PCI9420", 48},       {"PCI9440", 49},
    {"PCI9450", 50},          {"PCI9460", 51},        {"PXI9400", 34},       {"PXI9405", 72},
    {"PXI9420", 22},          {"PXI9430", 38},        {"PXI9440", 24},       {"PXI9450", 29},
    {"PXI9460", 26},          {"USB9420", 23},        {"USB9430", 40},       {"USB9440", 25},
    {"USB9450", 30},          {"USB9460", 27},        {"USB8350", 55},       {"QorPCIE9510", 78},
    {"QorPCIE9530", 79},      {"QorCRX9510", 80},     {"QorPXIE9510", 81},   {"QorPXIE9530", 82},
    {"QorCRX9530", 83},       {"QorCRX9515", 84},     {"QorPCIE9520", 85},   {"QorPXIE9520", 86},
};
// Pins the row count so that adding or dropping a row breaks the build until this number is
// changed too.
static_assert(std::size(kTargets) == 44);

}  // namespace

std::optional<uint32_t> targetHostType(std::string_view name) {
  for (const TargetRow& row : kTargets) {
    // starts_with tests the row's text against the front of the name: "USB9440B" gives 25, while
    // "USB94" is shorter than every USB row and matches none.
    if (name.starts_with(row.name)) return row.hostType;
  }
  return std::nullopt;
}

}  // namespace qor::flasher
