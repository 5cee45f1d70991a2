// What a queue's name reaches against the queue the library holds: how the library tells that a daemon let go of
// a queue it served (its stop removes the names) or serves a new one under the name (a restart).
#include <gtest/gtest.h>

#include "ports/queue_identity.hpp"
#include "qor_helpers.h"

namespace qor::client {
namespace {

constexpr char kName[] = "/Qor_API-identity-test";

// What becomes of the name once the library holds the queue.
enum class Afterwards { Kept, Removed, Replaced };

struct NameCase {
  const char* what;
  Afterwards afterwards;
  NameReaches expected;
};

const NameCase kCases[] = {
    {"Kept", Afterwards::Kept, NameReaches::HeldQueue},
    {"Removed", Afterwards::Removed, NameReaches::NoQueue},
    {"TakenByANewQueue", Afterwards::Replaced, NameReaches::OtherQueue},
};

class QueueIdentity : public ::testing::TestWithParam<NameCase> {
 protected:
  void TearDown() override {
    close_message_queue(&held_);
    close_message_queue(&replacement_);
    mq_unlink(kName);
  }

  mqd_t held_ = -1;
  mqd_t replacement_ = -1;
};

TEST_P(QueueIdentity, TheNameReachesWhatItNamesNow) {
  held_ = Create_MsgQueue(kName, 64, 0);
  ASSERT_NE(held_, -1);
  if (GetParam().afterwards != Afterwards::Kept) mq_unlink(kName);
  if (GetParam().afterwards == Afterwards::Replaced) {
    replacement_ = Create_MsgQueue(kName, 64, 0);
    ASSERT_NE(replacement_, -1);
  }
  EXPECT_EQ(whatNameReaches(held_, kName), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, QueueIdentity, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NameCase>& nameCase) { return nameCase.param.what; });

TEST(QueueIdentityWithoutAQueue, AQueueNotHeldCannotBeJudged) {
  EXPECT_EQ(whatNameReaches(-1, kName), NameReaches::Unknown);
}

}  // namespace
}  // namespace qor::client
