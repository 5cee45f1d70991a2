// Network management, SecOC statistics and freshness values on the whole road:
// the emulated firmware's NM state machine answers state and repeat-message
// requests, user data travels both ways and a remote answer that claims more
// than it carries is refused; freshness values per PDU are set, counted and
// read.
#include <memory>
#include <vector>

#include "restbus_road.hpp"

namespace qor::test {
namespace {

class NetworkRoad : public RestBusRoad {};

constexpr Qor_Cyclor_Nm_Selector_t kCanNode{0, 0, 1, 2, 0};
constexpr emulator::RestBusFirmware::NmInstance kCanInstance{0, 1, 2};

TEST_F(NetworkRoad, NmStatesFollowTheRepeatMessageRequest) {
  uint8_t state[4] = {9, 9, 9, 9};
  ASSERT_EQ(Qor_Cyclor_Nm_State_Get(port_, &kCanNode, state), 0u) << lastText();
  EXPECT_EQ(state[0], 1u);  // bus sleep
  EXPECT_EQ(state[1] | state[2] | state[3], 0);
  // Not from bus sleep; from normal operation into repeat message.
  EXPECT_NE(Qor_Cyclor_Nm_RepeatMsgRequest(port_, &kCanNode), 0u);
  firmware_->setNmState(kCanInstance, 4);
  ASSERT_EQ(Qor_Cyclor_Nm_RepeatMsgRequest(port_, &kCanNode), 0u) << lastText();
  ASSERT_EQ(Qor_Cyclor_Nm_State_Get(port_, &kCanNode, state), 0u);
  EXPECT_EQ(state[0], 5u);
  // A firmware state beyond the known ones reads as 7.
  firmware_->setNmState(kCanInstance, 0x1234);
  ASSERT_EQ(Qor_Cyclor_Nm_State_Get(port_, &kCanNode, state), 0u);
  EXPECT_EQ(state[0], 7u);
  ASSERT_EQ(Qor_Cyclor_Nm_Communication_Disable(port_, &kCanNode), 0u);
  EXPECT_FALSE(firmware_->nmCommunicationEnabled(kCanInstance));
  ASSERT_EQ(Qor_Cyclor_Nm_Communication_Enable(port_, &kCanNode), 0u);
  EXPECT_TRUE(firmware_->nmCommunicationEnabled(kCanInstance));
  // Selectors are checked before anything is sent.
  Qor_Cyclor_Nm_Selector_t wrong = kCanNode;
  wrong.flags = 1;
  EXPECT_EQ(Qor_Cyclor_Nm_State_Get(port_, &wrong, state), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  wrong = kCanNode;
  wrong.reserved = 1;
  EXPECT_EQ(Qor_Cyclor_Nm_State_Get(port_, &wrong, state), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("reserved bytes have to be 0"));
  wrong = kCanNode;
  wrong.busType = 4;
  EXPECT_EQ(Qor_Cyclor_Nm_RepeatMsgRequest(port_, &wrong), QOR_CYCLOR_ERR_INVALID_PARAMETER);
}

TEST_F(NetworkRoad, UserDataTravelsBothWaysWithinItsBounds) {
  auto local = std::make_unique<Qor_Cyclor_Nm_UserData_t>();
  local->selector = kCanNode;
  local->length = 3;
  local->data[0] = 0xA1;
  local->data[1] = 0xA2;
  local->data[2] = 0xA3;
  ASSERT_EQ(Qor_Cyclor_Nm_UserData_Local_Set(port_, local.get()), 0u) << lastText();
  EXPECT_EQ(firmware_->nmLocalUserData(kCanInstance), (Bytes{0xA1, 0xA2, 0xA3}));
  local->length = 4001;
  EXPECT_EQ(Qor_Cyclor_Nm_UserData_Local_Set(port_, local.get()), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("(4000 byte)"));
  EXPECT_EQ(firmware_->nmLocalUserData(kCanInstance), (Bytes{0xA1, 0xA2, 0xA3}));

  auto remote = std::make_unique<Qor_Cyclor_Nm_RemoteUserData_t>();
  firmware_->setNmRemoteUserData(kCanInstance, {1, 2, 3, 4, 5});
  ASSERT_EQ(Qor_Cyclor_Nm_UserData_Remote_Get(port_, &kCanNode, remote.get()), 0u) << lastText();
  EXPECT_EQ(remote->length, 5u);
  EXPECT_EQ(Bytes(remote->data, remote->data + 5), (Bytes{1, 2, 3, 4, 5}));
  // A length beyond what arrived is refused, not copied from past the answer;
  // beyond 4,000 it never fits.
  remote->length = 0;
  firmware_->setNmRemoteUserData(kCanInstance, {1, 2}, 300);
  EXPECT_EQ(Qor_Cyclor_Nm_UserData_Remote_Get(port_, &kCanNode, remote.get()), QOR_CYCLOR_ERR_CONFIGURATION);
  EXPECT_TRUE(lastTextHas("response data (300 bytes) > received data (2 bytes)"));
  EXPECT_EQ(remote->length, 0u);
  firmware_->setNmRemoteUserData(kCanInstance, Bytes(4001, 7));
  EXPECT_EQ(Qor_Cyclor_Nm_UserData_Remote_Get(port_, &kCanNode, remote.get()), QOR_CYCLOR_ERR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(lastTextHas("(4001 bytes > 4000 bytes)"));
}

TEST_F(NetworkRoad, FreshnessValuesPerPduAndVerificationStatistics) {
  const Qor_Cyclor_Fvm_Id_t pdu7{0, 7};
  const Qor_Cyclor_Fvm_Freshness_t set{0, 7, 0x1'0000'00FFull};
  ASSERT_EQ(Qor_Cyclor_Fvm_SetFreshness(port_, &set), 0u) << lastText();
  EXPECT_EQ(firmware_->freshness(7), 0x1'0000'00FFull);
  uint32_t words[2] = {};
  ASSERT_EQ(Qor_Cyclor_Fvm_GetFreshness(port_, &pdu7, words), 0u) << lastText();
  EXPECT_EQ(words[0], 0xFFu);
  EXPECT_EQ(words[1], 1u);
  // Started, each read counts on; another PDU keeps its own value.
  ASSERT_EQ(Qor_Cyclor_Fvm_StartCommunication(port_, &pdu7), 0u);
  ASSERT_EQ(Qor_Cyclor_Fvm_GetFreshness(port_, &pdu7, words), 0u);
  ASSERT_EQ(Qor_Cyclor_Fvm_GetFreshness(port_, &pdu7, words), 0u);
  EXPECT_EQ(words[0], 0x100u);
  ASSERT_EQ(Qor_Cyclor_Fvm_StopCommunication(port_, &pdu7), 0u);
  const Qor_Cyclor_Fvm_Id_t pdu8{0, 8};
  ASSERT_EQ(Qor_Cyclor_Fvm_GetFreshness(port_, &pdu8, words), 0u);
  EXPECT_EQ(words[0], 0u);
  // Flags that are not allowed: refused before a command.
  const Qor_Cyclor_Fvm_Freshness_t flagged{1, 9, 5};
  EXPECT_EQ(Qor_Cyclor_Fvm_SetFreshness(port_, &flagged), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_FALSE(firmware_->freshness(9).has_value());

  firmware_->setVerificationStatistics(7, {0x3, 10, 20, 30});
  const Qor_Cyclor_Fvm_Id_t statistics{1, 7};
  uint32_t out[4] = {};
  ASSERT_EQ(Qor_Cyclor_SecOc_GetVerificationStat(port_, &statistics, out), 0u) << lastText();
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 10u);
  EXPECT_EQ(out[3], 30u);
  const Qor_Cyclor_Fvm_Id_t badFlags{2, 7};
  EXPECT_EQ(Qor_Cyclor_SecOc_GetVerificationStat(port_, &badFlags, out), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
}

}  // namespace
}  // namespace qor::test
