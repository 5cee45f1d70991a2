// The Ethernet interface and the socket adaptor on the whole road: records that reach the emulated firmware byte for
// byte or are refused before anything is sent, socket connections opened and closed, routing groups switched and ids
// taken and freed as the device keeps them.
#include <cstring>
#include <memory>

#include "restbus_road.hpp"

namespace qor::test {
namespace {

using Record = emulator::RestBusFirmware::ConfigRecord;
using SocketState = emulator::RestBusFirmware::SocketState;

// Adds to the road fixture a helper that configures one socket connection and checks the exact
// record the emulated firmware received for it.
class EthernetRoad : public RestBusRoad {
 protected:
  // Sends a connection record with its id in field4 and 192 as its first address byte. ASSERT_EQ
  // returns from this helper only, so a calling test goes on after a refusal with the failure
  // already recorded.
  void configureConnection(uint32_t id) {
    Qor_Cyclor_SoAd_SoCon_Config_t connection{};
    connection.flags = 0x80000001;  // the socket adaptor's own bits, passed on
    connection.field4 = id;
    connection.address[0] = 192;
    ASSERT_EQ(Qor_Cyclor_SoAd_SoCon_Config(port_, &connection), 0u) << lastText();
    // The record must reach the firmware as module 11, id 1, carrying every byte of the caller's
    // structure unchanged.
    EXPECT_EQ(firmware_->configRecords().back(), (Record{11, 1, bytesOf(connection)}));
  }
};

TEST_F(EthernetRoad, SocketConnectionsOpenCloseAndFreeTheirIds) {
  ASSERT_EQ(Qor_Cyclor_SoAd_Init(port_), 0u) << lastText();
  EXPECT_TRUE(firmware_->socketAdaptorRunning());
  configureConnection(0);
  configureConnection(1);
  // Starts at 99 so that a call writing nothing cannot pass as a returned id.
  uint32_t id = 99;
  ASSERT_EQ(Qor_Cyclor_SoAd_SoCon_GetFreeSoConId(port_, 0, &id), 0u) << lastText();
  // Connections 0 and 1 are taken, so the lowest free connection id is 2; no routing group exists
  // yet, so its lowest free id is 0.
  EXPECT_EQ(id, 2u);
  ASSERT_EQ(Qor_Cyclor_SoAd_RoutingGroup_GetFreeRoutingGroupId(port_, 0, &id), 0u) << lastText();
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(Qor_Cyclor_SoAd_SoCon_GetFreeSoConId(port_, 1, &id), QOR_CYCLOR_ERR_UNKNOWN_FLAG);

  uint32_t state = 99;
  ASSERT_EQ(Qor_Cyclor_SoAd_SoCon_GetState(port_, 0, 1, &state), 0u) << lastText();
  // A configured connection that was never opened reports 2; once opened it reports 0.
  EXPECT_EQ(state, 2u);
  // Open and Close check their first argument: 0 opens and 1 closes, while 2 is refused by both.
  EXPECT_EQ(Qor_Cyclor_SoAd_SoCon_Open(port_, 2, 1), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_EQ(firmware_->socketState(1), SocketState::Offline);  // refused before sending
  ASSERT_EQ(Qor_Cyclor_SoAd_SoCon_Open(port_, 0, 1), 0u) << lastText();
  EXPECT_EQ(firmware_->socketState(1), SocketState::Online);
  ASSERT_EQ(Qor_Cyclor_SoAd_SoCon_GetState(port_, 0, 1, &state), 0u) << lastText();
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(Qor_Cyclor_SoAd_SoCon_Close(port_, 2, 1), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_EQ(firmware_->socketState(1), SocketState::Online);  // refused before sending
  ASSERT_EQ(Qor_Cyclor_SoAd_SoCon_Close(port_, 1, 1), 0u) << lastText();
  EXPECT_EQ(firmware_->socketState(1), SocketState::Offline);
  // Any nonzero code passes; the test does not pin which one comes back.
  EXPECT_NE(Qor_Cyclor_SoAd_SoCon_Open(port_, 0, 7), 0u);  // the device has no connection 7

  // The middle field is the routing group id, as routingEnabled(7) shows after enabling.
  const Qor_Cyclor_SoAd_Routing_t routing{0, 7, 0};
  ASSERT_EQ(Qor_Cyclor_SoAd_Routing_Enable(port_, &routing), 0u) << lastText();
  EXPECT_EQ(firmware_->routingEnabled(7), true);
  ASSERT_EQ(Qor_Cyclor_SoAd_Routing_Disable(port_, &routing), 0u) << lastText();
  EXPECT_EQ(firmware_->routingEnabled(7), false);

  Qor_Cyclor_SoAd_SoCon_RemoteAddr_t remote{};
  remote.soConId = 1;
  for (uint8_t i = 0; i < 16; ++i) remote.address[i] = static_cast<uint8_t>(10 + i);
  // The port 0x3039 reaches the firmware as two bytes, low first (0x39 then 0x30), behind the 16
  // address bytes 10 to 25.
  remote.field24 = 0x3039;
  ASSERT_EQ(Qor_Cyclor_SoAd_SoCon_RemoteAddr_Set(port_, &remote), 0u) << lastText();
  Bytes address(remote.address, remote.address + 16);
  address.insert(address.end(), {0x39, 0x30});
  EXPECT_EQ(firmware_->socketRemoteAddress(1), address);
  remote.reserved26 = 1;
  EXPECT_EQ(Qor_Cyclor_SoAd_SoCon_RemoteAddr_Set(port_, &remote), QOR_CYCLOR_ERR_INVALID_PARAMETER);

  // Deleting connection 0 frees its id, so the lowest free id drops from 2 back to 0 and the
  // firmware no longer knows that connection.
  ASSERT_EQ(Qor_Cyclor_SoAd_SoCon_Delete(port_, 0, 0), 0u) << lastText();
  ASSERT_EQ(Qor_Cyclor_SoAd_SoCon_GetFreeSoConId(port_, 0, &id), 0u);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(firmware_->socketState(0), std::nullopt);
  ASSERT_EQ(Qor_Cyclor_SoAd_DeInit(port_), 0u);
  EXPECT_FALSE(firmware_->socketAdaptorRunning());
}

TEST_F(EthernetRoad, RoutesGoOutCompactOrAreRefusedBeforeSending) {
  auto route = std::make_unique<Qor_Cyclor_SoAd_SoRoute_Config_t>();
  route->field4 = 5;
  // 129 is one beyond the largest reference count accepted, so the record is refused with its
  // text.
  route->soConRefCount = 129;
  EXPECT_EQ(Qor_Cyclor_SoAd_SoRoute_Config(port_, route.get()), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("'NumberOfSoConRefIds' is to big"));
  route->soConRefCount = 1;
  // Each reference is an id and a flag; flag 2 is refused, and flag 1 further down is accepted.
  route->soConRefs[0] = {3, 2};
  EXPECT_EQ(Qor_Cyclor_SoAd_SoRoute_Config(port_, route.get()), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_TRUE(lastTextHas("Flag in ConRefs invalid"));
  EXPECT_TRUE(firmware_->configRecords().empty());
  route->soConRefs[0] = {3, 1};
  route->routingGroupCount = 2;
  route->routingGroupIds[0] = 8;
  route->routingGroupIds[1] = 9;
  ASSERT_EQ(Qor_Cyclor_SoAd_SoRoute_Config(port_, route.get()), 0u) << lastText();
  // A route with no references and no groups packs to 20 bytes, so one 8-byte reference makes 28.
  // The two group ids follow as 4-byte little-endian words, 36 bytes in all, not the whole
  // fixed-size structure.
  Bytes sent = bytesOf(*route);
  sent.resize(28);  // the head and the one reference, then the two groups
  sent.insert(sent.end(), {8, 0, 0, 0, 9, 0, 0, 0});
  EXPECT_EQ(firmware_->configRecords(), (std::vector<Record>{{11, 2, sent}}));
  uint32_t id = 0;
  ASSERT_EQ(Qor_Cyclor_SoAd_SoRoute_GetFreeRxPduId(port_, 0, &id), 0u) << lastText();
  EXPECT_EQ(id, 0u);  // the route took id 5
}

TEST_F(EthernetRoad, EthernetRecordsAsTheDeviceReceivesThem) {
  // The VLAN id must fit in 12 bits: 4096 is refused before sending, and 4095 is the largest value
  // accepted.
  Qor_Cyclor_EthIf_IpAddr_t address{};
  address.flags = 1;
  address.addressType = 1;
  address.address[15] = 1;
  address.vlanId = 4096;
  EXPECT_EQ(Qor_Cyclor_EthIf_IpAddr_Add(port_, &address), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("VlanId wrong"));
  EXPECT_TRUE(firmware_->ethernetRecords(0).empty());
  address.vlanId = 4095;
  ASSERT_EQ(Qor_Cyclor_EthIf_IpAddr_Add(port_, &address), 0u) << lastText();
  // Of the 28 bytes sent, the flags word stays zero, byte 6 is address type 1, byte 23 is the last
  // address byte, and bytes 24 and 25 hold 4095 low byte first.
  Bytes sent(28, 0);
  sent[6] = 1;
  sent[23] = 1;
  sent[24] = 0xFF;
  sent[25] = 0x0F;
  EXPECT_EQ(firmware_->ethernetRecords(0), std::vector<Bytes>{sent});
  // The VLAN record goes out as 12 bytes: a zero word, the bytes 2 and 3, two zero bytes, then 100
  // as a little-endian word.
  const Qor_Cyclor_EthIf_Vlan_Config_t vlan{0, 2, 3, 0, 100};
  ASSERT_EQ(Qor_Cyclor_EthIf_Vlan_Config(port_, &vlan), 0u) << lastText();
  EXPECT_EQ(firmware_->ethernetRecords(1), (std::vector<Bytes>{{0, 0, 0, 0, 2, 3, 0, 0, 100, 0, 0, 0}}));
  Qor_Cyclor_EthIf_Controller_Config_t controller{};
  // With flags 1, only the operation mode at byte 8 goes out beside the flags; the 24-byte record
  // goes to module 17, id 0.
  controller.flags = 0x1;
  controller.operationMode = 2;
  controller.field12 = 0x12;  // not asked for by the flags
  ASSERT_EQ(Qor_Cyclor_EthIf_Controller_Config(port_, &controller), 0u) << lastText();
  Bytes controllerSent(24, 0);
  controllerSent[0] = 1;
  controllerSent[8] = 2;
  EXPECT_EQ(firmware_->configRecords(), (std::vector<Record>{{17, 0, controllerSent}}));
}

}  // namespace
}  // namespace qor::test
