// The firmware's bus monitors, per bus: the command, its sub-functions (data byte 0 of a record) and the frame byte
// where a monitor's data begin in an answer. The bus libraries build their records from them, the core takes the
// monitors' frames out of the answer stream and stops them with them, the trace channels drive them with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "qor_types.h"

namespace qor::firmware {

// The monitor items that CAN, LIN and FlexRay firmware sends of itself.
inline constexpr uint8_t kMonitorItemsCommand = 0xF1;
// An instanced monitor's records begin {u8 sub-function, u8 instance, u16 0}.
inline constexpr size_t kMonitorInstanceByte = 1;

namespace can_monitor {
inline constexpr uint8_t kCommand = 0x50;
inline constexpr uint8_t kFilterCommand = 0x52;
inline constexpr uint8_t kListModeCommand = 0x54;
inline constexpr uint8_t kListItemCommand = 0xF2;
enum SubFunction : uint8_t {
  kTime32 = 1,
  kWriteUserEvent = 6,
  kStopAsynchronous = 7,  // also the stop that closing a monitor instance sends
  kConfigure32 = 8,
  kConfigure64 = 9,
  kStart = 12,
  kStop = 13,
  kReadItems64 = 14,
  kReadLargeItems = 15,
  kReadItems32 = 16,
  kTime64 = 19,
};
inline constexpr uint8_t kItemsDataAt = 16;  // in frames of kMonitorItemsCommand
inline constexpr uint8_t kReadItems64DataAt = 20;
inline constexpr uint8_t kReadLargeItemsDataAt = 16;
}  // namespace can_monitor

namespace lin_monitor {
inline constexpr uint8_t kCommand = 0x50;
inline constexpr uint8_t kListSwitchCommand = 0x54;  // also the stop that closing a monitor instance sends
enum SubFunction : uint8_t { kFilter = 5, kConfigure = 8, kConfigure64 = 9, kStart = 12, kStop = 13, kReadItems = 14 };
inline constexpr uint8_t kItemsDataAt = 16;
}  // namespace lin_monitor

namespace kline_monitor {
inline constexpr uint8_t kCommand = 0x54;
enum SubFunction : uint8_t {
  kClose = 0,  // the stop that closing a monitor instance sends
  kConfigureRegular = 1,
  kConfigureAdvanced = 2,
  kStart = 3,
  kStop = 4,
  kRegularItems = 5,
  kAdvancedItems = 6,
};
inline constexpr uint8_t kItemsDataAt = 12;
}  // namespace kline_monitor

namespace most_monitor {
inline constexpr uint8_t kSettingsCommand = 0x54;
inline constexpr uint8_t kDataCommand = 0x55;
// The settings' selectors.
enum Selector : uint8_t {
  kEnabledIds = 1,  // none enabled is the stop that closing a monitor instance sends
  kReadEnabledIds = 2,
  kStreamingData = 5,
  kReadStreamingData = 6,
  kInputSelection = 8,
  kReadInputSelection = 9,
  kDataHoldTime = 10,
  kReadDataHoldTime = 11,
  kMonitorSwitch = 12,
};
inline constexpr uint8_t kDataAt = 12;
}  // namespace most_monitor

namespace flexray_monitor {
inline constexpr uint8_t kCommand = 0x21;
enum SubFunction : uint8_t {
  kConfigure = 0,
  kStart = 1,
  kStop = 2,
  kRead = 3,
  kTime = 4,
  kUserEvent = 5,
  kFilter = 6,
  kPropertySet = 7,
  kPropertyGet = 8,
};
inline constexpr uint8_t kItemsDataAt = 12;
inline constexpr uint8_t kReadDataAt = 20;
}  // namespace flexray_monitor

namespace ethernet_monitor {
inline constexpr uint8_t kCommand = 0x50;
enum SubFunction : uint8_t {
  kConfigure = 0,
  kStart = 1,
  kStop = 2,
  kRead = 3,
  kTime = 4,
  kUserEvent = 5,
  kPropertySet = 6,
  kPropertyGet = 7,
  kClose = 8,  // the stop that closing a monitor instance sends
};
inline constexpr uint8_t kReadDataAt = 12;
}  // namespace ethernet_monitor

// A frame that a bus's monitor takes out of the answer stream. A frame whose command, type and sub-function (data
// byte 0) match a row belongs to the monitor, the first such row counting; it is delivered from dataOffset on.
struct MonitorFilter {
  uint8_t interfaceType;  // Qor_InterfaceType of the port
  uint8_t command;
  bool responsesOnly;     // only frames of type response
  int16_t subFunction;    // data byte 0; kAnySubFunction: not looked at
  bool instanceFromData;  // data byte 1 names the monitor instance (a frame without it is nobody's); else 0
  uint8_t dataOffset;     // frame byte (from the frame header) where the monitor data begin
  bool alsoAnswer;        // the frame goes on to the command matching as well
};

inline constexpr int16_t kAnySubFunction = -1;

inline constexpr std::array<MonitorFilter, 10> kMonitorFilters = {{
    {QOR_INTERFACE_CAN, kMonitorItemsCommand, true, kAnySubFunction, false, can_monitor::kItemsDataAt, false},
    {QOR_INTERFACE_CAN, can_monitor::kCommand, false, can_monitor::kReadItems64, true, can_monitor::kReadItems64DataAt,
     false},
    {QOR_INTERFACE_CAN, can_monitor::kCommand, false, can_monitor::kReadLargeItems, true,
     can_monitor::kReadLargeItemsDataAt, false},
    {QOR_INTERFACE_LIN, kMonitorItemsCommand, false, kAnySubFunction, false, lin_monitor::kItemsDataAt, false},
    {QOR_INTERFACE_KLINE, kline_monitor::kCommand, true, kline_monitor::kRegularItems, false,
     kline_monitor::kItemsDataAt, true},
    {QOR_INTERFACE_KLINE, kline_monitor::kCommand, true, kline_monitor::kAdvancedItems, false,
     kline_monitor::kItemsDataAt, true},
    {QOR_INTERFACE_MOST, most_monitor::kDataCommand, false, kAnySubFunction, false, most_monitor::kDataAt, false},
    {QOR_INTERFACE_FLEXRAY, kMonitorItemsCommand, false, kAnySubFunction, false, flexray_monitor::kItemsDataAt, false},
    {QOR_INTERFACE_FLEXRAY, flexray_monitor::kCommand, false, flexray_monitor::kRead, true,
     flexray_monitor::kReadDataAt, false},
    {QOR_INTERFACE_ETHERNET, ethernet_monitor::kCommand, false, ethernet_monitor::kRead, true,
     ethernet_monitor::kReadDataAt, false},
}};

}  // namespace qor::firmware
