// The monitors' one reader against hand-made answers of each layout, cut at every length: inside the head, inside
// the count, inside each item and between items; and with counts that say more or less than the answer carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "monitor_items.hpp"

namespace qor::io {
namespace {

struct Layout {
  const char* name;
  MonitorAnswerLayout layout;
};

const Layout kLayouts[] = {
    {"SENT", kSentItems}, {"SPI", kSpiItems}, {"UART", kUartItems}, {"UART with time", kUartStampedItems}};

// The head (bytes 0xH0 + offset), the count, then `carried` items whose bytes count on from 1.
std::vector<uint8_t> answerOf(const MonitorAnswerLayout& layout, uint16_t count, size_t carried) {
  std::vector<uint8_t> answer(layout.itemsOffset);
  for (size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(0xA0 + i);
  answer[layout.countOffset] = static_cast<uint8_t>(count);
  answer[layout.countOffset + 1] = static_cast<uint8_t>(count >> 8);
  for (size_t i = 0; i < carried * layout.itemBytes; ++i) answer.push_back(static_cast<uint8_t>(1 + i));
  return answer;
}

TEST(IoMonitorItems, AnAnswerCutAnywhereYieldsOnlyTheWholeItemsBeforeTheCut) {
  constexpr uint16_t kItems = 3;
  for (const Layout& each : kLayouts) {
    const MonitorAnswerLayout& layout = each.layout;
    const std::vector<uint8_t> whole = answerOf(layout, kItems, kItems);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << each.name << " cut after " << cut << " bytes");
      const std::span<const uint8_t> answer(whole.data(), cut);
      const std::optional<MonitorItems> read = readMonitorItems(answer, layout, UINT32_MAX);
      if (cut < layout.itemsOffset) {
        EXPECT_FALSE(read.has_value());
        continue;
      }
      ASSERT_TRUE(read.has_value());
      const uint32_t wholeItems = static_cast<uint32_t>((cut - layout.itemsOffset) / layout.itemBytes);
      EXPECT_EQ(read->named, kItems);
      EXPECT_EQ(read->arrived, wholeItems);
      EXPECT_EQ(read->taken, wholeItems);
      EXPECT_EQ(read->dropped(), 0u);
      ASSERT_EQ(read->items.size(), wholeItems * layout.itemBytes);
      EXPECT_EQ(read->items.data(), whole.data() + layout.itemsOffset);
      for (uint32_t i = 0; i < wholeItems; ++i) {
        EXPECT_EQ(read->item(i, layout.itemBytes).front(), 1 + i * layout.itemBytes);
      }
    }
  }
}

TEST(IoMonitorItems, TheCountAndTheCallersCapacityBoundWhatIsTaken) {
  struct Case {
    uint16_t count;
    size_t carried;
    uint32_t capacity;
    uint32_t arrived;
    uint32_t taken;
  };
  const Case cases[] = {
      {5, 5, UINT32_MAX, 5, 5},  // all of them
      {5, 5, 2, 5, 2},           // the capacity reached while items remain: three dropped
      {5, 5, 0, 5, 0},           // no room at all
      {0xFFFF, 2, 100, 2, 2},    // a count that lies: only what came
      {1, 4, UINT32_MAX, 1, 1},  // bytes beyond the count are no items
      {0, 3, UINT32_MAX, 0, 0},
  };
  for (const Layout& each : kLayouts) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << each.name << " count " << c.count << " carried " << c.carried << " capacity "
                                      << c.capacity);
      const std::vector<uint8_t> answer = answerOf(each.layout, c.count, c.carried);
      const std::optional<MonitorItems> read = readMonitorItems(answer, each.layout, c.capacity);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->arrived, c.arrived);
      EXPECT_EQ(read->taken, c.taken);
      EXPECT_EQ(read->dropped(), c.arrived - c.taken);
      EXPECT_EQ(read->items.size(), c.taken * each.layout.itemBytes);
    }
  }
}

}  // namespace
}  // namespace qor::io
