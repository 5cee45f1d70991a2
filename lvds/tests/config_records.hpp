// Configuration records of every kind of device, for the configuration tests and benchmarks: a SerDes chip, a
// resolution, polarities, registers, video settings and data properties that are all set, and each role's part.
#pragma once

#include <cstdio>

#include "config/config_record.hpp"

namespace qor::test {

using lvds::config::Record;

// The parts every record shares: a SerDes chip, a resolution, polarities, registers, video settings and data
// properties that are all set.
inline Record baseRecord(uint32_t deviceType, uint16_t registers = 3) {
  Record record{};
  record.deviceType = deviceType;
  record.serdesType = 24;
  std::snprintf(record.serdesName, sizeof record.serdesName, "%s", "Hestor electronic RGB 888 R");
  record.width = 1280;
  record.height = 720;
  record.horizontalSyncPolarity = 1;
  record.verticalSyncPolarity = 0;
  record.dataEnablePolarity = 1;
  record.pixelClockEdge = 1;
  record.registerCount = registers;
  for (uint16_t index = 0; index < registers; ++index) {
    record.registers[index] = {uint16_t(0x100 + index), uint8_t(0x40 + index % 3), uint8_t(index * 7)};
  }
  record.edidLoopThrough = 1;
  record.busWidth = 3;
  record.apixMode = 2;
  record.transceiverPowerDown = 2;
  record.modeSelect = 1;
  record.frequencyMode = 2;
  record.lvdsLinkDataMapping = 1;
  record.dataMode = 13;
  record.spiMasterCpha = 1;
  record.spiMasterCpol = 2;
  record.spiMasterCsMode = 1;
  record.spiMasterClockDivider = 200;
  record.spiSlaveCpha = 2;
  record.spiSlaveCsIdle = 100;
  record.i2cMasterBaudRate = 5;
  record.i2cMasterClockStretching = 2;
  record.i2cMasterStopNack = 1;
  record.i2cSlaveBaudRate = 3;
  record.uartParity = 3;
  record.uartBaudRate = 115200;
  record.passThrough = 7;
  return record;
}

inline void fillGenerator(Record& record) {
  auto& part = record.generator;
  part.pixelClockFrequency = 74250000;
  part.lockOutputEnable = 1;
  part.lockPolarity = 1;
  part.horizontalFrontPorch = 110;
  part.horizontalBackPorch = 220;
  part.horizontalSyncWidth = 40;
  part.verticalFrontPorch = 5;
  part.verticalBackPorch = 20;
  part.verticalSyncWidth = 5;
  for (uint8_t bit = 0; bit < 32; ++bit) part.routing[bit] = bit % 5 == 4 ? 255 : uint8_t(31 - bit);
}

// A grabber with channels of the channel flags (kCsi2, kDsi or neither) configured one by one.
inline void fillGrabber(Record& record, uint32_t channelFlags, uint32_t channels) {
  auto& part = record.grabber;
  part = {};
  part.verticalStart = 1;
  part.horizontalStart = 2;
  part.verticalEnd = 719;
  part.horizontalEnd = 1279;
  part.horizontalBackPorch = 148;
  part.verticalBackPorch = 36;
  for (uint8_t bit = 0; bit < 8; ++bit) {
    part.blue[bit] = bit;
    part.green[bit] = uint8_t(8 + bit);
    part.red[bit] = uint8_t(16 + bit);
  }
  part.horizontalSyncSignal = 24;
  part.verticalSyncSignal = 25;
  part.dataEnableSignal = 26;
  for (uint8_t signal = 0; signal < 5; ++signal) part.control[signal] = signal == 2 ? 255 : uint8_t(27 + signal);
  part.channelFlags = channelFlags;
  part.channelCount = channels;
  for (uint32_t index = 0; index < channels; ++index) {
    part.channels[index] = {index % 2, uint8_t(index), uint8_t(index % 9),
                            uint8_t(channelFlags != 0 ? 0x24 + index : 0), uint8_t(index % 4)};
  }
}

}  // namespace qor::test
