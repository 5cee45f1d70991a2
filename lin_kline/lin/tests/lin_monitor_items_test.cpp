// The LIN monitor's item conversions over hand-made firmware bytes: the application records byte-exact, data lengths
// above 8, times in ns, the overflow mark, list answers, and streams of items cut at every place.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "monitor_items.hpp"
#include "qor_emulator/frame.hpp"
#include "qor_lin_monitor.h"

namespace qor::lin {
namespace {

using emulator::appendLittleEndian;
using emulator::Bytes;

// Fill byte of the application buffer before a conversion, so a test can tell written bytes from
// bytes the conversion left; four of them read as a u32 give 0xEEEEEEEE.
constexpr uint8_t kUntouched = 0xEE;

// A firmware buffer item of the kind: id, length, state, data 0xD0.., time stamp, time1, time2 to time4 and byte
// times counting up from `times` (A, then B, then C).
Bytes firmwareItem(const ItemFormat& format, uint8_t id, uint8_t length, uint32_t timeStamp, uint32_t times) {
  // Header of three bytes: id, length, then a fixed state of 0x5A.
  Bytes item{id, length, 0x5A};
  for (uint8_t i = 0; i < 8; ++i) item.push_back(static_cast<uint8_t>(0xD0 + i));
  item.push_back(0x77);  // reserved
  appendLittleEndian(item, timeStamp, 4);
  while (item.size() < format.firmwareSize) appendLittleEndian(item, times++, 4);
  return item;
}

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value;
  // memcpy reads at any offset without an alignment requirement, in host byte order.
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}
uint64_t u64At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint64_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

std::vector<uint8_t> converted(const ItemFormat& format, const Bytes& firmware) {
  // Every byte starts as kUntouched, so the expectations can see which bytes convertBufferItem
  // left alone.
  std::vector<uint8_t> item(format.applicationSize, kUntouched);
  convertBufferItem(format, firmware.data(), item.data());
  return item;
}

TEST(LinMonitorItems, SizesOfTheThreeKinds) {
  struct Row {
    ItemKind kind;
    uint8_t firmwareKind;
    uint32_t firmwareSize, applicationSize;
  };
  for (const Row& row :
       {Row{ItemKind::Small, 1, 20, 28}, Row{ItemKind::Normal, 0, 68, 76}, Row{ItemKind::Advanced, 2, 140, 148}}) {
    EXPECT_EQ(itemFormat(row.kind).firmwareKind, row.firmwareKind);
    EXPECT_EQ(itemFormat(row.kind).firmwareSize, row.firmwareSize);
    EXPECT_EQ(itemFormat(row.kind).applicationSize, row.applicationSize);
  }
}

TEST(LinMonitorItems, AdvancedItemByteExact) {
  const ItemFormat& format = itemFormat(ItemKind::Advanced);
  const std::vector<uint8_t> item = converted(format, firmwareItem(format, 0x3C, 8, 1000, 1000));
  EXPECT_EQ(u32At(item, 0), 0x3Cu) << "frame id";
  EXPECT_EQ(item[4], 8) << "length";
  EXPECT_EQ(item[5], 0x5A) << "state";
  EXPECT_EQ(item[6], 0);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(item[7 + i], 0xD0 + i) << "data " << i;
  EXPECT_EQ(item[15], kUntouched) << "the byte after the data is not the record's";
  // The time stamp has 400 ns ticks: 1000 × 400 = 400'000, stored as 64 bits at offset 16.
  EXPECT_EQ(u64At(item, 16), 400'000u) << "time stamp 1000 ticks of 400 ns";
  EXPECT_EQ(u32At(item, 24), 25'000u) << "time1 1000 ticks of 25 ns";
  // time2 to time4 come from the words after time1, ticks 1001 to 1003, each multiplied by 25.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(u32At(item, 28 + 4 * i), (1001 + i) * 25) << "time" << i + 2;
  // Byte times follow time4 in the firmware item: A from tick 1004, B from 1013, C from 1022; eight of each.
  for (size_t array = 0; array < 3; ++array) {
    for (size_t i = 0; i < 8; ++i) {
      // Each array takes 36 bytes (nine slots of 4) starting at offset 40; slot i of array a is
      // tick 1004 + 9a + i.
      EXPECT_EQ(u32At(item, 40 + 36 * array + 4 * i), (1004 + 9 * array + i) * 25) << array << " " << i;
    }
    // With a length of 8, only eight slots get written, so slot nine keeps the fill.
    EXPECT_EQ(u32At(item, 40 + 36 * array + 32), 0xEEEEEEEEu) << "the ninth byte time of a length of 8";
  }
}

TEST(LinMonitorItems, OnlyTheFramesDataAndByteTimesAreWritten) {
  const ItemFormat& normal = itemFormat(ItemKind::Normal);
  // times 40 gives time1 40 and time2 to time4 41 to 43, so byte time A[0] is tick 44, as checked
  // below.
  const std::vector<uint8_t> item = converted(normal, firmwareItem(normal, 1, 2, 0, 40));
  EXPECT_EQ(item[7], 0xD0);
  EXPECT_EQ(item[8], 0xD1);
  for (size_t i = 9; i < 16; ++i) EXPECT_EQ(item[i], kUntouched) << i;
  EXPECT_EQ(u32At(item, 40), 44u * 25) << "A[0]";
  EXPECT_EQ(u32At(item, 44), 45u * 25) << "A[1]";
  // A length of 2 writes only A[0] and A[1]; slots 2 to 8 keep the fill.
  for (size_t i = 2; i < 9; ++i) EXPECT_EQ(u32At(item, 40 + 4 * i), 0xEEEEEEEEu) << "A[" << i << "]";

  const ItemFormat& small = itemFormat(ItemKind::Small);
  // A length of 0 writes no data byte.
  const std::vector<uint8_t> smallItem = converted(small, firmwareItem(small, 1, 0, 0, 0));
  EXPECT_EQ(smallItem[4], 0);
  EXPECT_EQ(smallItem[7], kUntouched) << "no data";
}

TEST(LinMonitorItems, LengthAboveEightIsTakenAsEight) {
  const ItemFormat& advanced = itemFormat(ItemKind::Advanced);
  // 9, 200 and 255 all clamp to 8, so no ninth data byte or ninth byte time is written.
  for (uint8_t length : {9, 200, 255}) {
    const std::vector<uint8_t> item = converted(advanced, firmwareItem(advanced, 1, length, 0, 0));
    EXPECT_EQ(item[4], 8) << int{length};
    EXPECT_EQ(item[15], kUntouched) << int{length};
    for (size_t array = 0; array < 3; ++array) {
      EXPECT_EQ(u32At(item, 40 + 36 * array + 32), 0xEEEEEEEEu) << int{length} << " array " << array;
    }
  }
}

TEST(LinMonitorItems, TimesInNanoseconds) {
  EXPECT_EQ(timeStampNs(1000), 400'000u);
  // 0xFFFFFFFF × 400 does not fit 32 bits; the 64-bit result keeps it whole.
  EXPECT_EQ(timeStampNs(0xFFFFFFFF), 0xFFFFFFFFull * 400) << "the time stamp has 64 bits";
  EXPECT_EQ(firmwareTimeNs(1000), 25'000u);
  // 171'798'691 × 25 = 4'294'967'275, still below 0xFFFFFFFF (4'294'967'295).
  EXPECT_EQ(firmwareTimeNs(171'798'691), 4'294'967'275u) << "the largest that fits";
  // One tick more is 4'294'967'300, beyond 32 bits, so the result is clamped to 0xFFFFFFFF.
  EXPECT_EQ(firmwareTimeNs(171'798'692), 0xFFFFFFFFu) << "saturated, not wrapped";
  EXPECT_EQ(firmwareTimeNs(0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST(LinMonitorItems, OverflowMarksTheLastItemOnly) {
  const ItemFormat& small = itemFormat(ItemKind::Small);
  // Three zeroed Small items whose low id bytes 0x11, 0x12 and 0x13 tell them apart.
  std::vector<uint8_t> items(3 * small.applicationSize, 0);
  items[0] = 0x11;
  items[small.applicationSize] = 0x12;
  items[2 * small.applicationSize] = 0x13;
  std::vector<uint8_t> untouched = items;
  // A count of 0 must leave every byte as it was.
  markOverflow(small, items.data(), 0);
  EXPECT_EQ(items, untouched) << "no item, no mark";
  markOverflow(small, items.data(), 3);
  EXPECT_EQ(u32At(items, 0), 0x11u);
  EXPECT_EQ(u32At(items, small.applicationSize), 0x12u);
  // Only the third item's id changes: its low byte 0x13 stays, with mark bits set above it.
  EXPECT_EQ(u32At(items, 2 * small.applicationSize), 0x8093u);
}

// Layout: id and three zero bytes, present as a u32, 0x81, length, 0x82, data 0xD0 to 0xD7, a zero
// byte, then ticks counting up from 1000 at offset 20 until the answer has size bytes.
Bytes listAnswer(size_t size, uint8_t id, uint32_t present, uint8_t length) {
  Bytes answer{id, 0, 0, 0};
  appendLittleEndian(answer, present, 4);
  answer.insert(answer.end(), {0x81, length, 0x82});
  for (uint8_t i = 0; i < 8; ++i) answer.push_back(static_cast<uint8_t>(0xD0 + i));
  answer.push_back(0);
  for (uint32_t tick = 1000; answer.size() < size; ++tick) appendLittleEndian(answer, tick, 4);
  return answer;
}

TEST(LinMonitorItems, NormalListItemByteExact) {
  const ListFormat& format = listFormat(ListKind::Normal);
  EXPECT_EQ(format.command, 0xF3);
  EXPECT_EQ(format.answerSize, 76u);
  std::vector<uint8_t> item(format.itemSize, kUntouched);
  // 76 bytes hold 14 ticks: 1000 is the time stamp, 1001 time1, 1002 to 1004 time2 to time4, 1005
  // on the byte times.
  convertListAnswer(format, listAnswer(76, 0x2A, 1, 3), item.data());
  EXPECT_EQ(u32At(item, 0), 1u) << "entry present";
  EXPECT_EQ(u32At(item, 4), 0x81u) << "value8";
  EXPECT_EQ(item[8], 0x2A) << "frame id";
  EXPECT_EQ(item[9], 0x82) << "value10";
  EXPECT_EQ(item[10], 3) << "length";
  EXPECT_EQ(item[11], 0xD0);
  EXPECT_EQ(item[13], 0xD2);
  EXPECT_EQ(item[14], 0) << "past the length: zero";
  EXPECT_EQ(u64At(item, 20), 400'000u);
  EXPECT_EQ(u32At(item, 28), 1001u * 25);
  EXPECT_EQ(u32At(item, 32), 1002u * 25) << "time2";
  // Byte time 0 is tick 1005, the first after time4 at offset 40.
  EXPECT_EQ(u32At(item, 44), 1005u * 25) << "byte time 0";
  EXPECT_EQ(u32At(item, 52), 1007u * 25) << "byte time 2";
  // With a length of 3, byte time 3 is zero, not the fill.
  EXPECT_EQ(u32At(item, 56), 0u) << "byte time 3";
}

TEST(LinMonitorItems, AbsentListEntryKeepsOnlyItsKey) {
  const ListFormat& format = listFormat(ListKind::Small);
  std::vector<uint8_t> item(format.itemSize, kUntouched);
  // present = 0: length 8 and the data bytes must not appear in the item.
  convertListAnswer(format, listAnswer(28, 0x05, 0, 8), item.data());
  // An absent entry is zero except value8 at 4 and the frame id at 8.
  std::vector<uint8_t> expected(format.itemSize, 0);
  expected[4] = 0x81;
  expected[8] = 0x05;
  EXPECT_EQ(item, expected);

  // The same item buffer is reused; a length of 250 clamps to 8, so data fills offsets 11 to 18
  // and offset 19 stays zero.
  convertListAnswer(format, listAnswer(28, 0x05, 1, 250), item.data());
  EXPECT_EQ(item[10], 8) << "length clamped";
  EXPECT_EQ(item[18], 0xD7);
  EXPECT_EQ(item[19], 0);
}

// All items that a stream delivers, with the number of calls and the largest piece.
struct Delivered {
  // Converted items concatenated in delivery order.
  std::vector<uint8_t> items;
  // Number of deliver calls.
  size_t calls = 0;
  // Largest count in one call, checked against the stream's capacity.
  uint32_t largest = 0;
};

TEST(LinMonitorItems, StreamCutAtEveryPlaceGivesTheSameItems) {
  const ItemFormat& format = itemFormat(ItemKind::Normal);
  Bytes stream;
  std::vector<uint8_t> expected;
  for (uint8_t i = 0; i < 4; ++i) {
    const Bytes item = firmwareItem(format, i, static_cast<uint8_t>(2 * i), 100u * i, 10u * i);
    stream.insert(stream.end(), item.begin(), item.end());
    const std::vector<uint8_t> one = converted(format, item);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  // Every pair of cuts: three blocks, each possibly empty or inside an item.
  for (size_t first = 0; first <= stream.size(); first += 3) {
    for (size_t second = first; second <= stream.size(); second += 5) {
      // Capacity 2: the four items must come in at least two deliveries.
      ItemStream items(format, 2);
      Delivered got;
      const auto deliver = [&](uint32_t count, const void* converted) {
        const auto* bytes = static_cast<const uint8_t*>(converted);
        // Appends count whole application items.
        got.items.insert(got.items.end(), bytes, bytes + size_t{count} * format.applicationSize);
        ++got.calls;
        got.largest = std::max(got.largest, count);
      };
      const std::span<const uint8_t> all(stream);
      items.feed(all.subspan(0, first), deliver);
      items.feed(all.subspan(first, second - first), deliver);
      items.feed(all.subspan(second), deliver);
      ASSERT_EQ(got.items.size(), expected.size()) << "cuts at " << first << " and " << second;
      // Unwritten bytes of the conversion buffer belong to no item; compare what the items carry.
      for (size_t i = 0; i < 4; ++i) {
        const size_t at = i * format.applicationSize;
        EXPECT_EQ(u32At(got.items, at), u32At(expected, at)) << first << " " << second << " item " << i;
        EXPECT_EQ(u64At(got.items, at + 16), u64At(expected, at + 16)) << first << " " << second << " item " << i;
        // Item i was built with a length of 2i, so only that many byte times are compared.
        const size_t length = expected[at + 4];
        EXPECT_EQ(std::memcmp(got.items.data() + at + 40, expected.data() + at + 40, 4 * length), 0);
      }
      EXPECT_LE(got.largest, 2u) << "pieces of at most the buffer's items";
    }
  }
}

TEST(LinMonitorItems, StreamCallsOncePerBlockEvenWithoutItem) {
  const ItemFormat& format = itemFormat(ItemKind::Small);
  // Capacity 3, so seven items cannot come in one delivery.
  ItemStream items(format, 3);
  std::vector<uint32_t> counts;
  const auto deliver = [&](uint32_t count, const void*) { counts.push_back(count); };
  Bytes seven;
  for (uint8_t i = 0; i < 7; ++i) {
    const Bytes item = firmwareItem(format, i, 1, 0, 0);
    seven.insert(seven.end(), item.begin(), item.end());
  }
  // 10 bytes are half of a 20-byte Small item: nothing to convert, but still one call with count
  // 0.
  items.feed(std::span<const uint8_t>(seven).first(10), deliver);
  EXPECT_EQ(counts, (std::vector<uint32_t>{0})) << "half an item";
  counts.clear();
  // The other 130 bytes complete the first item and carry the other six.
  items.feed(std::span<const uint8_t>(seven).subspan(10), deliver);
  EXPECT_EQ(counts, (std::vector<uint32_t>{3, 3, 1})) << "seven items through a buffer of three";
  counts.clear();
  // An empty block also gets exactly one call, with count 0.
  items.feed({}, deliver);
  EXPECT_EQ(counts, (std::vector<uint32_t>{0}));
}

}  // namespace
}  // namespace qor::lin
