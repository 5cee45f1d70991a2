// The road of the transport-protocol and diagnostic tests: the library of this process, the daemon and an emulated
// interface whose firmware runs an engine (Engine: emulator::TpFirmware or emulator::DiagFirmware) that talks over the
// bus of the opened interface to a control unit on that bus. CAN, FlexRay and Ethernet interfaces sit on a bus of
// their kind; other interfaces on none, and their requests reach no unit.
//
//   class TpRoad : public test::ControlUnitRoad<emulator::TpFirmware> { ... };
//   TEST_F(TpRoad, ...) { unit_->setDelay(20ms); firmware_->setSegmentBytes(100); ... Qor_Tp_...(port_, ...); }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qor_api.h"
#include "qor_emulator/can/can_bus.hpp"
#include "qor_emulator/device_services/control_unit.hpp"
#include "qor_emulator/device_services/transport_bus.hpp"
#include "qor_emulator/ethernet/ethernet_link.hpp"
#include "qor_emulator/flexray/flexray_cluster.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {

template <class Engine>
class ControlUnitRoad : public InterfaceFixture {
 protected:
  explicit ControlUnitRoad(EmulatedModel model = ethernetController(), uint8_t interfaceNumber = 1)
      : InterfaceFixture(std::move(model)), interfaceNumber_(interfaceNumber) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    if (HasFatalFailure()) return;
    bus_ = busOf(interfaceNumber_);
    if (bus_) unit_->plugInto(*bus_);
    attachEngine();
    port_ = open(interfaceNumber_);
  }

  // A fresh engine in place of the one before, on the same bus.
  void attachEngine() {
    firmware_ = Engine::attachTo(*device_);
    if (bus_) firmware_->plugInto(interfaceNumber_, *bus_);
  }

  // The bus the device's interface sits on, by its kind.
  std::optional<emulator::TransportBus> busOf(uint8_t interfaceNumber) {
    for (const emulator::InterfaceEntry& entry : model_.interfaces) {
      if (entry.number != interfaceNumber) continue;
      switch (entry.firmwareCode) {
        case kCanFirmwareCode:
          return emulator::TransportBus(can_);
        case kFlexRayFirmwareCode:
          return emulator::TransportBus(flexRay_);
        case kEthernetFirmwareCode:
          return emulator::TransportBus(ethernet_);
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  static std::string lastText() { return Qor_GetLastErrorDescription(); }
  // size bytes that differ from their neighbours, from seed on.
  static emulator::Bytes counting(size_t size, uint8_t seed = 0) {
    emulator::Bytes bytes(size);
    for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<uint8_t>(seed + index * 7);
    return bytes;
  }

  const uint8_t interfaceNumber_;
  // The buses outlive what is on them.
  emulator::CanBus can_;
  emulator::FlexRayCluster flexRay_;
  emulator::EthernetLink ethernet_;
  std::optional<emulator::TransportBus> bus_;
  std::shared_ptr<emulator::ControlUnit> unit_ = std::make_shared<emulator::ControlUnit>();
  std::shared_ptr<Engine> firmware_;
  uint32_t port_ = QOR_NO_PORT;
};

}  // namespace qor::test
