// The emulated ECU's commands, packet in and packets out, in the orders a master may send them, including those the
// library's tests do not reach (the short transfers, sequence errors).
#include <gtest/gtest.h>

#include <vector>

#include "qor_emulator/xcp/xcp_ecu.hpp"

namespace {

using namespace qor::emulator;

// packet goes into command(); answers is the exact list it must return, and an empty list means no
// answer.
struct Step {
  Bytes packet;
  std::vector<Bytes> answers;
};

// The steps of one case run in order on one EmulatedEcu, so later steps see the state left by
// earlier ones.
struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(EmulatedEcu, AnswersEachCommandInTurn) {
  // In an error answer to a NEXT packet, the third byte is the count still expected: 0 with no
  // block open, and 2 after an 8-byte block whose first packet carried 6. At six data bytes per
  // 8-byte packet, 19 bytes need four packets, one more than maxBs 3, so that block is refused at
  // once.
  const Case cases[] = {
      {"short download and upload at a big-endian address",
       {{{0xED, 3, 0, 0, 0x00, 0x00, 0x40, 0x10, 7, 8, 9}, {{0xFF}}},
        {{0xF4, 3, 0, 0, 0x00, 0x00, 0x40, 0x10}, {{0xFF, 7, 8, 9}}}}},
      {"outside the image", {{{0xF6, 0, 0, 0, 0x00, 0x00, 0x50, 0x00}, {{0xFF}}}, {{0xF5, 4}, {{0xFE, 0x24}}}}},
      {"DOWNLOAD_NEXT without a block", {{{0xEF, 2, 1, 2}, {{0xFE, 0x29, 0}}}}},
      {"a block in master block mode",
       {{{0xF6, 0, 0, 0, 0x00, 0x00, 0x40, 0x00}, {{0xFF}}},
        {{0xF0, 8, 1, 2, 3, 4, 5, 6}, {}},
        {{0xEF, 2, 7, 8}, {{0xFF}}},
        {{0xF6, 0, 0, 0, 0x00, 0x00, 0x40, 0x00}, {{0xFF}}},
        {{0xF5, 7}, {{0xFF, 1, 2, 3, 4, 5, 6, 7}}}}},
      {"a NEXT packet with the wrong count",
       {{{0xF6, 0, 0, 0, 0x00, 0x00, 0x40, 0x00}, {{0xFF}}},
        {{0xF0, 8, 1, 2, 3, 4, 5, 6}, {}},
        {{0xEF, 1, 7}, {{0xFE, 0x29, 2}}}}},
      {"a block longer than MAX_BS packets", {{{0xF0, 19, 1, 2, 3, 4, 5, 6}, {{0xFE, 0x22}}}}},
      {"programming outside a session",
       {{{0xD0, 2, 1, 2}, {{0xFE, 0x29}}}, {{0xCF}, {{0xFE, 0x29}}}, {{0xCC, 0, 2, 0}, {{0xFF}}}}},
      {"UNLOCK before GET_SEED", {{{0xF7, 2, 1, 2}, {{0xFE, 0x29}}}}},
      {"a free resource has no seed", {{{0xF8, 0, 0x01}, {{0xFF, 0}}}}},
      {"DAQ allocations out of order or beyond the limits",
       {{{0xD4, 0, 0x00, 0x00, 2}, {{0xFE, 0x22}}},
        {{0xD5, 0, 0x00, 0x09}, {{0xFE, 0x30}}},
        {{0xD5, 0, 0x00, 0x01}, {{0xFF}}},
        {{0xD5, 0, 0x00, 0x01}, {{0xFE, 0x29}}},
        {{0xE1, 0xFF, 1, 0, 0x00, 0x00, 0x40, 0x00}, {{0xFE, 0x29}}},
        {{0xD4, 0, 0x00, 0x00, 1}, {{0xFF}}},
        {{0xD3, 0, 0x00, 0x00, 0, 1}, {{0xFF}}},
        {{0xE2, 0, 0x00, 0x00, 0, 1}, {{0xFE, 0x22}}},
        {{0xE2, 0, 0x00, 0x00, 0, 0}, {{0xFF}}},
        {{0xE1, 0xFF, 8, 0, 0x00, 0x00, 0x40, 0x00}, {{0xFE, 0x22}}},
        {{0xE1, 0xFF, 2, 0, 0x00, 0x00, 0x40, 0x00}, {{0xFF}}},
        {{0xE1, 0xFF, 2, 0, 0x00, 0x00, 0x40, 0x00}, {{0xFE, 0x22}}},
        {{0xDE, 2, 0x00, 0x01}, {{0xFE, 0x22}}}}},
  };
  // A fresh ecu for each case keeps state from leaking between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XcpEcuSettings settings;
    settings.slave.commModeBasic = 0x01;  // big endian
    settings.commModeOptional = 1;
    // Limits a block to three packets; the 19-byte case is built to exceed it.
    settings.maxBs = 3;
    EmulatedEcu ecu(settings);
    // Comparing the whole list also fails on an extra or a missing answer packet.
    for (const Step& step : c.steps) EXPECT_EQ(ecu.command(step.packet), step.answers);
  }
}

TEST(EmulatedEcu, SeedAndKeyFollowTheKeyRule) {
  XcpEcuSettings settings;
  // Two resource bits are protected; the test unlocks 0x10 and leaves 0x01.
  settings.protectedResources = 0x11;
  settings.seed = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
  EmulatedEcu ecu(settings);
  // Mode 0 answers with the full seed length, 8, followed by the six seed bytes that fit; mode 1
  // then returns the remaining two.
  EXPECT_EQ(ecu.command(Bytes{0xF8, 0, 0x10}), (std::vector<Bytes>{{0xFF, 8, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}}));
  EXPECT_EQ(ecu.command(Bytes{0xF8, 1, 0x10}), (std::vector<Bytes>{{0xFF, 2, 0xA6, 0xA7}}));
  const Bytes key = xcpKeyFor(settings.seed);
  EXPECT_EQ(key[0], 0xA0 ^ 0x5A);
  EXPECT_EQ(key[7], 0xA7 ^ 0x61);
  Bytes first = {0xF7, 8};
  first.insert(first.end(), key.begin(), key.begin() + 6);
  // The first part of the key (6 of 8 bytes) leaves the protection at 0x11. Only the last two
  // bytes clear 0x10, leaving 0x01.
  EXPECT_EQ(ecu.command(first), (std::vector<Bytes>{{0xFF, 0x11}}));
  EXPECT_EQ(ecu.command(Bytes{0xF7, 2, key[6], key[7]}), (std::vector<Bytes>{{0xFF, 0x01}}));
  EXPECT_EQ(ecu.protection(), 0x01);
  // Command 0xD2 is accepted once 0x10 is unlocked, and the ecu then reports programming.
  EXPECT_EQ(ecu.command(Bytes{0xD2}).front()[0], 0xFF);
  EXPECT_TRUE(ecu.programming());
}

// DTOs come from the memory image for the selected lists after START_STOP_SYNCH, which clears the selection: a
// restart after a stop starts only the lists selected again.
TEST(EmulatedEcu, DaqListsSendTheirOdtsFromTheImage) {
  XcpEcuSettings settings;
  settings.firstPid = 0x10;
  // A one-hour period keeps further rounds out of the test, so daqPackets shows only what a start
  // sends.
  settings.daqPeriod = std::chrono::hours(1);
  EmulatedEcu ecu(settings);
  ecu.setMemory(0x4000, Bytes{0x11, 0x22, 0x33, 0x44, 0x28});
  // Two lists are created: list 0 with two ODTs (one entry, then two) and list 1 with one ODT.
  // Addresses are written low byte first: 4 bytes at 0x4000, 1 byte at 0x4004, bit 3 of the byte
  // at 0x4004, and 2 bytes at 0x4001.
  const std::vector<Bytes> setUp = {
      {0xD6},
      {0xD5, 0, 2, 0},
      {0xD4, 0, 0, 0, 2},
      {0xD4, 0, 1, 0, 1},
      {0xD3, 0, 0, 0, 0, 1},
      {0xD3, 0, 0, 0, 1, 2},
      {0xD3, 0, 1, 0, 0, 1},
      {0xE2, 0, 0, 0, 0, 0},
      {0xE1, 0xFF, 4, 0, 0x00, 0x40, 0, 0},
      {0xE2, 0, 0, 0, 1, 0},
      {0xE1, 0xFF, 1, 0, 0x04, 0x40, 0, 0},
      {0xE1, 3, 1, 0, 0x04, 0x40, 0, 0},
      {0xE2, 0, 1, 0, 0, 0},
      {0xE1, 0xFF, 2, 0, 0x01, 0x40, 0, 0},
  };
  for (const Bytes& packet : setUp) EXPECT_EQ(ecu.command(packet), (std::vector<Bytes>{{0xFF}}));
  // The select answers give each list's first PID: list 0 starts at firstPid 0x10 and uses 0x11
  // for its second ODT, so list 1 starts at 0x12.
  EXPECT_EQ(ecu.command(Bytes{0xDE, 2, 0, 0}), (std::vector<Bytes>{{0xFF, 0x10}}));
  EXPECT_EQ(ecu.command(Bytes{0xDE, 2, 1, 0}), (std::vector<Bytes>{{0xFF, 0x12}}));
  EXPECT_TRUE(ecu.daqPackets().empty());
  EXPECT_EQ(ecu.command(Bytes{0xDD, 1}), (std::vector<Bytes>{{0xFF}}));
  EXPECT_TRUE(ecu.daqRunning());
  // Each packet is the PID followed by the ODT's bytes. The bit entry yields 1 because 0x28 has
  // bit 3 set.
  EXPECT_EQ(ecu.daqPackets(),
            (std::vector<Bytes>{{0x10, 0x11, 0x22, 0x33, 0x44}, {0x11, 0x28, 1}, {0x12, 0x22, 0x33}}));
  EXPECT_EQ(ecu.command(Bytes{0xDD, 0}), (std::vector<Bytes>{{0xFF}}));
  // The earlier start cleared the selection, so this start finds nothing to run.
  EXPECT_EQ(ecu.command(Bytes{0xDD, 1}), (std::vector<Bytes>{{0xFF}}));
  EXPECT_FALSE(ecu.daqRunning());
  EXPECT_EQ(ecu.command(Bytes{0xDE, 2, 1, 0}), (std::vector<Bytes>{{0xFF, 0x12}}));
  EXPECT_EQ(ecu.command(Bytes{0xDD, 1}), (std::vector<Bytes>{{0xFF}}));
  // Only list 1, selected again, sends.
  EXPECT_EQ(ecu.daqPackets(), (std::vector<Bytes>{{0x12, 0x22, 0x33}}));
}

}  // namespace
