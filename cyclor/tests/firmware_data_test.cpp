// What comes from the device or a file, read within its bounds: the update message, the RBS file's sections, and the
// ring of a polled signal block over millions of samples.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "qor_cyclor_signal.h"
#include "signals/periodic_worker.hpp"
#include "signals/rbs_file.hpp"
#include "signals/signal_block.hpp"
#include "signals/update_message.hpp"

namespace qor::cyclor {
namespace {

using Bytes = std::vector<uint8_t>;

struct Seen {
  uint16_t id, offset, total;
  Bytes bytes;
  bool complete;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> walk(const Bytes& message) {
  std::vector<Seen> seen;
  walkUpdates(message, QOR_CYCLOR_SIGNAL_VALUE_SIZE, [&](const UpdatePiece& piece) {
    seen.push_back(
        {piece.signalId, piece.offset, piece.total, Bytes(piece.bytes.begin(), piece.bytes.end()), piece.complete()});
  });
  return seen;
}

TEST(UpdateMessage, WholeValuesAndSegmentsInOrder) {
  const Bytes message = {0, 7, 0, 2, 0, 0xA1, 0xA2,                     // signal 7, 2 bytes
                         1, 8, 0, 4, 0, 2,    0,    0, 0, 0xB1, 0xB2,   // signal 8, first half of 4
                         1, 8, 0, 4, 0, 2,    0,    2, 0, 0xB3, 0xB4};  // and the second
  const std::vector<Seen> expected = {
      {7, 0, 2, {0xA1, 0xA2}, true}, {8, 0, 4, {0xB1, 0xB2}, false}, {8, 2, 4, {0xB3, 0xB4}, true}};
  EXPECT_EQ(walk(message), expected);
}

TEST(UpdateMessage, LengthsFromTheDeviceAreNeverTrusted) {
  // Another kind ends the message; so does an entry cut by its end.
  EXPECT_TRUE(walk({2, 7, 0, 1, 0, 0xAA}).empty());
  EXPECT_TRUE(walk({0, 7, 0, 9, 0, 1, 2}).empty());
  EXPECT_TRUE(walk({1, 7, 0, 4, 0}).empty());
  // A value longer than a signal's room, or a segment beyond it, is skipped; the next entry still counts.
  Bytes oversized = {0, 7, 0, 0x01, 0x01};  // 257 bytes
  oversized.resize(5 + 257, 0x55);
  oversized.insert(oversized.end(), {0, 9, 0, 1, 0, 0x99});
  EXPECT_EQ(walk(oversized), (std::vector<Seen>{{9, 0, 1, {0x99}, true}}));
  const Bytes farSegment = {1, 7, 0, 0x00, 0x01, 2, 0, 0xFF, 0, 1, 2};  // offset 255 + 2 bytes
  EXPECT_TRUE(walk(farSegment).empty());
}

// An RBS file: header, command records, XML.
struct RbsFile {
  Bytes bytes = Bytes(kRbsHeaderSize, 0);
  RbsFile() {
    bytes[0] = 1;
    setU32(28, kRbsHeaderSize);
  }
  void setU32(size_t at, uint32_t value) { memcpy(bytes.data() + at, &value, sizeof value); }
  // A record whose frame says frameLength and carries parameters; N (big endian) as given.
  void record(uint32_t n, uint16_t frameLength, uint8_t command, const Bytes& parameters) {
    bytes.insert(bytes.end(), {0, 0, 0, 0, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    Bytes frame(12, 0);
    frame[2] = static_cast<uint8_t>(frameLength);
    frame[3] = static_cast<uint8_t>(frameLength >> 8);
    frame[11] = command;
    frame.insert(frame.end(), parameters.begin(), parameters.end());
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
};

RbsCommands commands(const RbsFile& file, size_t maxFrame = 1024) { return commandsOf(file.bytes, maxFrame); }

TEST(RbsFileRead, CommandRecordsInOrderUpToStrayBytesTooFewForARecordHead) {
  RbsFile file;
  file.record(12, 12, 0x20, {});
  file.record(15, 15, 0x21, {1, 2, 3});
  file.bytes.insert(file.bytes.end(), {9, 9, 9, 9, 9, 9, 9});
  const RbsCommands section = commands(file);
  ASSERT_FALSE(section.refusal) << section.refusal.text;
  ASSERT_EQ(section.commands.size(), 2u);
  EXPECT_EQ(section.commands[0].command, 0x20);
  EXPECT_TRUE(section.commands[0].parameters.empty());
  EXPECT_EQ(Bytes(section.commands[1].parameters.begin(), section.commands[1].parameters.end()), (Bytes{1, 2, 3}));
}

// Records are replayed up to the first that fails its check, which names the check; a header that fails leaves no
// command to send. A record cut short by the end of the file is checked by the bytes it has.
TEST(RbsFileRead, AFileThatLiesAboutSizesIsRefusedAtTheRecordThatLies) {
  struct Case {
    const char* what;
    RbsFile file;
    const char* text;
    size_t commandsBefore;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what, const char* text, size_t commandsBefore) -> RbsFile& {
    cases.push_back({what, RbsFile(), text, commandsBefore});
    cases.back().file.record(13, 13, 0x20, {7});
    return cases.back().file;
  };
  add("version 1.0.1", "invalid RBS file version - file version: 1.0.1 expected version: 1.0.0", 0).bytes[2] = 1;
  add("length 0", "invalid sequence file data (sequence length is '0')", 1).record(0, 12, 0x20, {});
  add("longer than a command", "invalid command data (command length > 1024)", 1)
      .record(1100, 1100, 0x20, Bytes(1088, 1));
  add("frame says otherwise", "invalid command data (command length is inconsistent)", 1).record(14, 12, 0x20, {1, 2});
  add("shorter than a frame head", "invalid command data (command length < 12)", 1).record(11, 11, 0x20, {});
  add("cut short", "invalid command data (command length is inconsistent)", 1).record(20, 20, 0x20, {1, 2});
  RbsFile& cutInTheHead = add("cut short in the frame's head", "invalid command data (command length < 12)", 1);
  cutInTheHead.record(14, 14, 0x20, {1, 2});
  cutInTheHead.bytes.resize(cutInTheHead.bytes.size() - 10);
  RbsFile& cutBehind =
      add("cut short behind a record that fails", "invalid sequence file data (sequence length is '0')", 1);
  cutBehind.record(0, 12, 0x20, {});
  cutBehind.record(20, 20, 0x20, {1, 2});
  add("section beyond the end", "command section at byte 4096", 0).setU32(28, 4096);
  for (Case& c : cases) {
    const RbsCommands section = commands(c.file);
    EXPECT_EQ(section.refusal.error, 0x03) << c.what;
    EXPECT_EQ(section.refusal.text.rfind(c.text, 0), 0u) << c.what << ": " << section.refusal.text;
    EXPECT_EQ(section.commands.size(), c.commandsBefore) << c.what;
  }
  RbsFile lying;
  lying.setU32(12, kRbsHeaderSize);
  lying.setU32(16, 100);
  std::span<const uint8_t> xml;
  EXPECT_EQ(xmlSectionOf(lying.bytes, xml).text, "file length missmatch - 0 bytes read, 100 bytes expected");
}

// A last record that claims more bytes than the file holds, whose frame is whole, is sent as the frame says.
TEST(RbsFileRead, ALastRecordClaimingMoreThanTheFileHoldsSendsTheWholeFrameItHolds) {
  RbsFile file;
  file.record(13, 13, 0x20, {7});
  file.record(18, 14, 0x21, {1, 2});
  const RbsCommands section = commands(file);
  ASSERT_FALSE(section.refusal) << section.refusal.text;
  ASSERT_EQ(section.commands.size(), 2u);
  EXPECT_EQ(section.commands[1].command, 0x21);
  EXPECT_EQ(Bytes(section.commands[1].parameters.begin(), section.commands[1].parameters.end()), (Bytes{1, 2}));
}

// A block record with its lock and a ring of its own, as Qor_Cyclor_SignalBlock_Buffer_Config makes it.
class RingedBlock {
 public:
  explicit RingedBlock(uint32_t size) : storage_(size) {
    Qor_InitializeCriticalSection(&block.lock);
    ringOpen(block, storage_.data(), size);
  }
  ~RingedBlock() {
    ringClose(block);
    Qor_DeleteCriticalSection(&block.lock);
  }
  Qor_Cyclor_SignalBlock_t block{};

 private:
  Bytes storage_;
};

TEST(SampleRing, KeepsItsFreeSpaceOverMillionsOfSamplesAndReportsWhatItDrops) {
  constexpr uint32_t kCapacity = 32752;
  RingedBlock ringed(kCapacity);
  Qor_Cyclor_SignalBlock_t& block = ringed.block;
  Bytes sample;
  Bytes out;
  bool dropped = false;
  bool more = false;
  uint32_t next = 0;
  // Sizes that do not divide the ring, so every lap leaves a tail; the reader lags behind by a few, and now and then
  // by most of the ring, so the writer also wraps while the reader is still in the lap before.
  for (uint32_t i = 0; i < 2'000'000; ++i) {
    sample.assign(1 + i % 61, static_cast<uint8_t>(i));
    ringPush(block, sample);
    const uint32_t lag = i % 100'000 < 800 ? 800 : 4;
    if (i + 1 - next < lag) continue;
    while (next <= i - 3) {
      ringTake(block, out, dropped, more);
      ASSERT_FALSE(dropped) << i;
      ASSERT_EQ(out.size(), 1 + next % 61) << next;
      ASSERT_EQ(out.front(), static_cast<uint8_t>(next));
      ASSERT_LE(block.freeBytes, kCapacity);
      ++next;
    }
  }
  while (block.sampleCount != 0) ringTake(block, out, dropped, more);
  EXPECT_EQ(block.freeBytes, kCapacity);
  EXPECT_EQ(block.readPosition, block.ringStart);
  // Full: the next sample is dropped and said so once.
  const Bytes big(kCapacity - 4, 1);
  ringPush(block, big);
  ringPush(block, Bytes{2});
  EXPECT_EQ(block.bufferState & QOR_CYCLOR_SIGNALBLOCK_DROPPED, QOR_CYCLOR_SIGNALBLOCK_DROPPED);
  ringTake(block, out, dropped, more);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(out, big);
  EXPECT_FALSE(more);
  ringTake(block, out, dropped, more);
  EXPECT_FALSE(dropped);
  EXPECT_TRUE(out.empty());
}

TEST(SampleRing, AWrapWhileTheReaderIsInTheLapBeforeFreesTheSkippedTailWhenPassed) {
  RingedBlock ringed(100);
  Qor_Cyclor_SignalBlock_t& block = ringed.block;
  Bytes out;
  bool dropped = false;
  bool more = false;
  ringPush(block, Bytes(36, 1));  // 40 bytes at 0
  ringPush(block, Bytes(36, 2));  // 40 bytes at 40
  ringTake(block, out, dropped, more);
  ringPush(block, Bytes(26, 3));  // 30 bytes do not fit the 20 behind: at 0, the 20 skipped
  EXPECT_EQ(block.wrapMark, block.ringStart + 80);
  EXPECT_EQ(block.freeBytes, 100u - 40 - 30 - 20);
  ringPush(block, Bytes(6, 4));  // 10 bytes behind the 30, up to the read position at 40
  ringPush(block, Bytes(0));     // no room left: dropped
  EXPECT_EQ(block.freeBytes, 0u);
  ringTake(block, out, dropped, more);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(out, Bytes(36, 2));
  EXPECT_EQ(block.readPosition, block.ringStart);  // past the wrap mark: the tail is free again
  EXPECT_EQ(block.freeBytes, 100u - 30 - 10);
  ringTake(block, out, dropped, more);
  EXPECT_FALSE(dropped);
  EXPECT_EQ(out, Bytes(26, 3));
  ringTake(block, out, dropped, more);
  EXPECT_EQ(out, Bytes(6, 4));
  EXPECT_FALSE(more);
  EXPECT_EQ(block.freeBytes, 100u);
}

TEST(SampleRing, AClosedRingNeitherKeepsNorHandsOutSamples) {
  RingedBlock ringed(100);
  Qor_Cyclor_SignalBlock_t& block = ringed.block;
  Bytes out{9};
  bool dropped = true;
  bool more = true;
  ringPush(block, Bytes{1});
  ringClose(block);
  ringPush(block, Bytes{2});
  EXPECT_FALSE(ringTake(block, out, dropped, more));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(dropped);
  EXPECT_FALSE(more);
  EXPECT_EQ(block.sampleCount, 0u);
}

TEST(SampleRing, APollerIsGivenTwiceItsPeriodToStopAndTwoSecondsAtTheLeast) {
  using std::chrono::milliseconds;
  const struct {
    uint32_t periodMs;
    milliseconds timeout;
  } cases[] = {{1, milliseconds(2000)},    {5, milliseconds(2000)},    {1000, milliseconds(2000)},
               {1001, milliseconds(2002)}, {1500, milliseconds(3000)}, {0xFFFFFFFF, milliseconds(0x1FFFFFFFEll)}};
  for (const auto& c : cases) EXPECT_EQ(pollerStopTimeout(c.periodMs), c.timeout) << c.periodMs;
}

TEST(PeriodicWorker, WaitsItsPeriodAfterEachRunAndStopsAtOnce) {
  using namespace std::chrono;
  std::atomic<int> runs = 0;
  PeriodicWorker worker;
  ASSERT_TRUE(worker.start(milliseconds(10'000), seconds(2), [&] { ++runs; }));
  while (runs == 0) std::this_thread::sleep_for(milliseconds(1));
  const auto start = steady_clock::now();
  EXPECT_TRUE(worker.stop(seconds(2)));
  EXPECT_LT(steady_clock::now() - start, seconds(2));  // far below the period
  EXPECT_FALSE(worker.running());
  EXPECT_EQ(runs, 1);
  // A run that outlasts the stop's time: the stop says so, and the next one joins.
  std::atomic<bool> release = false;
  ASSERT_TRUE(worker.start(milliseconds(2), seconds(2), [&] {
    while (!release) std::this_thread::sleep_for(milliseconds(1));
  }));
  EXPECT_FALSE(worker.stop(milliseconds(20)));
  EXPECT_TRUE(worker.running());
  release = true;
  EXPECT_TRUE(worker.stop(seconds(2)));
  // The period lies between the end of one run and the start of the next.
  std::vector<steady_clock::time_point> starts;
  std::mutex startsMutex;
  ASSERT_TRUE(worker.start(milliseconds(20), seconds(2), [&] {
    std::lock_guard lock(startsMutex);
    starts.push_back(steady_clock::now());
    std::this_thread::sleep_for(milliseconds(10));
  }));
  while (runs < 1 || [&] {
    std::lock_guard lock(startsMutex);
    return starts.size() < 4;
  }()) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  worker.stop();
  std::lock_guard lock(startsMutex);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], milliseconds(30));
}

}  // namespace
}  // namespace qor::cyclor
