/*
 * Converts the firmware's monitor items into the application's public records by copying fields
 * between fixed byte offsets. The firmware side takes its offsets from tables here, and the
 * application side takes them from offsetof on the public structs. An ItemFormat or ListFormat
 * tells each conversion the item sizes and how many time fields to carry. All times pass through
 * firmwareTimeNs or timeStampNs on their way out. ItemStream's constructor sizes its buffers from
 * its format, and its template feed relies on convertBufferItem.
 */
#include "monitor_items.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "lin_library.hpp"
#include "qor_kit/answer_reader.hpp"
#include "qor_lin_monitor.h"

namespace qor::lin {
namespace {

// Both the data copy and the byte-time copies are limited to this many entries.
constexpr uint32_t kMaxDataLength = 8;

// Firmware buffer items.
enum FirmwareOffset : size_t {
  // These are offsets within one firmware buffer item. time2 to time4 take bytes 20 to 31, and the
  // byte-time arrays start at 32.
  kFwFrameId = 0,
  kFwLength = 1,
  kFwState = 2,
  kFwData = 3,
  kFwTimeStamp = 12,
  kFwTime1 = 16,
  kFwTime2 = 20,
  kFwByteTimes = 32,
};
// Application buffer items, where the public records place them.
using SmallItem = Qor_Lin_Monitor_SmallItem_t;
// The application offsets come from the public headers, so they follow any change to those
// records.
constexpr size_t kAppFrameId = offsetof(SmallItem, frameId);
constexpr size_t kAppLength = offsetof(SmallItem, dataLength);
constexpr size_t kAppState = offsetof(SmallItem, state);
constexpr size_t kAppZero = offsetof(SmallItem, reserved6);
constexpr size_t kAppData = offsetof(SmallItem, data);
constexpr size_t kAppTimeStamp = offsetof(SmallItem, timeStamp);
constexpr size_t kAppTime1 = offsetof(SmallItem, time1);
constexpr size_t kAppTime2 = offsetof(Qor_Lin_Monitor_NormalItem_t, time2to4);
constexpr size_t kAppByteTimes = offsetof(Qor_Lin_Monitor_NormalItem_t, byteTimesA);
// Firmware list answers.
enum ListAnswerOffset : size_t {
  // These are offsets within a firmware list answer, which is laid out differently from a buffer
  // item.
  kAnsFrameId = 0,
  kAnsPresent = 4,
  kAnsValue8 = 8,
  kAnsLength = 9,
  kAnsValue10 = 10,
  kAnsData = 11,
  kAnsTimeStamp = 20,
  kAnsTime1 = 24,
  kAnsTime2 = 28,
  kAnsByteTimes = 40,
};
// Application list items, where the public records place them.
using ListItem = Qor_Lin_Monitor_ListSmallItem_t;
constexpr size_t kListPresent = offsetof(ListItem, entryPresent);
constexpr size_t kListValue8 = offsetof(ListItem, value8);
constexpr size_t kListFrameId = offsetof(ListItem, frameId);
constexpr size_t kListValue10 = offsetof(ListItem, value10);
constexpr size_t kListLength = offsetof(ListItem, dataLength);
constexpr size_t kListData = offsetof(ListItem, data);
constexpr size_t kListTimeStamp = offsetof(ListItem, timeStamp);
constexpr size_t kListTime1 = offsetof(ListItem, time1);
constexpr size_t kListTime2 = offsetof(Qor_Lin_Monitor_ListNormalItem_t, time2to4);
constexpr size_t kListByteTimes = offsetof(Qor_Lin_Monitor_ListNormalItem_t, byteTimes);

constexpr size_t kOtherTimes = 3;  // time2 to time4
// This is the size of one application byte-time array, and the stride between the arrays of an
// advanced item.
constexpr size_t kByteTimeArrayBytes = QOR_LIN_MONITOR_BYTE_TIMES * sizeof(uint32_t);
// An advanced item's byte-time arrays follow each other, as the conversion writes them.
static_assert(offsetof(Qor_Lin_Monitor_AdvancedItem_t, byteTimesB) == kAppByteTimes + kByteTimeArrayBytes);
static_assert(offsetof(Qor_Lin_Monitor_AdvancedItem_t, byteTimesC) == kAppByteTimes + 2 * kByteTimeArrayBytes);

// The fields are firmwareKind, firmwareSize, applicationSize and byteTimeArrays. A Small item
// carries no array, a Normal item one and an Advanced item three.
constexpr ItemFormat kSmall{1, 20, sizeof(Qor_Lin_Monitor_SmallItem_t), 0};
constexpr ItemFormat kNormal{0, 68, sizeof(Qor_Lin_Monitor_NormalItem_t), 1};
constexpr ItemFormat kAdvanced{2, 140, sizeof(Qor_Lin_Monitor_AdvancedItem_t), 3};
// The fields are the list query command, the answer size read, the item size zeroed, and whether
// times beyond time1 are carried.
constexpr ListFormat kListSmall{0xF4, 28, sizeof(Qor_Lin_Monitor_ListSmallItem_t), false};
constexpr ListFormat kListNormal{0xF3, 76, sizeof(Qor_Lin_Monitor_ListNormalItem_t), true};

template <class T>
void put(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

template <class T>
T take(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// count times of 25-ns ticks from `from` to `to`, in ns.
void copyTimes(const uint8_t* from, uint8_t* to, size_t count) {
  // Each u32 tick count is converted and saturated on its own.
  for (size_t i = 0; i < count; ++i) {
    put(to + i * sizeof(uint32_t), firmwareTimeNs(take<uint32_t>(from + i * sizeof(uint32_t))));
  }
}

}  // namespace

// Any kind other than Small or Normal gets the advanced format.
const ItemFormat& itemFormat(ItemKind kind) {
  switch (kind) {
    case ItemKind::Small:
      return kSmall;
    case ItemKind::Normal:
      return kNormal;
    default:
      return kAdvanced;
  }
}

const ListFormat& listFormat(ListKind kind) { return kind == ListKind::Small ? kListSmall : kListNormal; }

uint32_t firmwareTimeNs(uint32_t ticks) {
  // The product is formed in 64 bits and then clamped. For example, 40 ticks give 1000 ns, while
  // 200,000,000 ticks give 5,000,000,000 ns, which is saturated to 4,294,967,295.
  return static_cast<uint32_t>(std::min<uint64_t>(nanosecondsOf(ticks), std::numeric_limits<uint32_t>::max()));
}

void convertBufferItem(const ItemFormat& format, const uint8_t* firmware, uint8_t* application) {
  // A length byte of 12 is taken as 8, so 8 data bytes and 8 times per array are copied.
  const uint8_t length = std::min<uint8_t>(firmware[kFwLength], kMaxDataLength);
  // The firmware's one-byte frame id fills the application's u32 field, which leaves room for the
  // overflow mark.
  put<uint32_t>(application + kAppFrameId, firmware[kFwFrameId]);
  application[kAppLength] = length;
  application[kAppState] = firmware[kFwState];
  application[kAppZero] = 0;
  std::memcpy(application + kAppData, firmware + kFwData, length);
  // The time stamp is written as the u64 that timeStampNs returns, without saturation.
  put(application + kAppTimeStamp, timeStampNs(take<uint32_t>(firmware + kFwTimeStamp)));
  put(application + kAppTime1, firmwareTimeNs(take<uint32_t>(firmware + kFwTime1)));
  // Small items end at time1.
  if (format.byteTimeArrays == 0) return;
  copyTimes(firmware + kFwTime2, application + kAppTime2, kOtherTimes);
  // The arrays lie side by side in both layouts, each of the application's arrays being
  // kByteTimeArrayBytes long. Only the first length entries of each are written.
  for (size_t array = 0; array < format.byteTimeArrays; ++array) {
    copyTimes(firmware + kFwByteTimes + array * kByteTimeArrayBytes,
              application + kAppByteTimes + array * kByteTimeArrayBytes, length);
  }
}

void markOverflow(const ItemFormat& format, uint8_t* items, uint32_t count) {
  if (count == 0) return;
  // With 3 items, this is the frame id of the item at index 2.
  uint8_t* last = items + size_t{count - 1} * format.applicationSize + kAppFrameId;
  put(last, take<uint32_t>(last) | QOR_LIN_MONITOR_OVERFLOW_MARK);
}

void convertListAnswer(const ListFormat& format, std::span<const uint8_t> answer, uint8_t* item) {
  // Any bytes beyond answerSize are ignored.
  const kit::AnswerReader reader(answer.first(std::min<size_t>(answer.size(), format.answerSize)));
  // The item is zeroed first, so every field that is not written below reads as 0.
  std::memset(item, 0, format.itemSize);
  const uint32_t present = reader.u32(kAnsPresent);
  put(item + kListPresent, present);
  put<uint32_t>(item + kListValue8, reader.u8(kAnsValue8));
  item[kListFrameId] = reader.u8(kAnsFrameId);
  // An absent entry carries only the present flag, value8 and the frame id.
  if (present == 0) return;
  const uint8_t length = std::min<uint8_t>(reader.u8(kAnsLength), kMaxDataLength);
  item[kListValue10] = reader.u8(kAnsValue10);
  item[kListLength] = length;
  const std::span<const uint8_t> data = reader.bytes(kAnsData, length);
  std::copy(data.begin(), data.end(), item + kListData);
  put(item + kListTimeStamp, timeStampNs(reader.u32(kAnsTimeStamp)));
  put(item + kListTime1, firmwareTimeNs(reader.u32(kAnsTime1)));
  if (!format.withTimes) return;
  for (size_t i = 0; i < kOtherTimes; ++i) {
    put(item + kListTime2 + i * sizeof(uint32_t), firmwareTimeNs(reader.u32(kAnsTime2 + i * sizeof(uint32_t))));
  }
  // Only length byte times are written, and the rest stay zero.
  for (size_t i = 0; i < length; ++i) {
    put(item + kListByteTimes + i * sizeof(uint32_t), firmwareTimeNs(reader.u32(kAnsByteTimes + i * sizeof(uint32_t))));
  }
}

ItemStream::ItemStream(const ItemFormat& format, uint32_t capacity)
    : format_(format),
      capacity_(std::max<uint32_t>(capacity, 1)),
      converted_(size_t{capacity_} * format.applicationSize) {
  // A cut item never grows beyond one firmware item, so the carry buffer does not reallocate.
  carry_.reserve(format.firmwareSize);
}

}  // namespace qor::lin
