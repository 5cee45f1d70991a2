// The entry store: records in memory and in the swap file under one global index, the memory limit's two policies,
// reads into a caller's buffer, flushes, and a swap file that the disk or another trace gets in the way of.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "asc_files.hpp"
#include "entry_store.hpp"
#include "trace_library.hpp"
#include "trace_records.hpp"

namespace qor::trace {
namespace {

using test::Bytes;

// Tests EntryStore through a fixture whose store has the stem /tmp/entry_store_test; its swap file
// is the stem plus .bin, or plus _1 or _2 when that name is taken. Record i has time 1000 + i,
// identifier i and i % 3 data bytes, so each one read back is matched to its original by time.
// storeRound stores a batch and then calls checkMemory once, and read pulls records through
// getItems and walks them at 8-byte aligned offsets. Tests also change the working directory, the
// file size limit and SIGXFSZ for the whole process.
uint64_t fileSize(const std::string& path) { return std::filesystem::file_size(path); }

// Records of 44 + (index % 3) bytes at time stamps 1000 + index, each with a relative time stamp set.
SharedEntry numbered(uint32_t index) {
  SharedEntry entry = test::canFrame(1, 1000 + index, index, 0, Bytes(index % 3, static_cast<uint8_t>(index)));
  entry->setRelativeTimestamp(*entry, *test::canFrame(1, 1, 0, 0, {}));
  return entry;
}

class EntryStoreTest : public ::testing::Test {
 protected:
  // The limit is applied only at checkMemory, once per round: with limit 4, a round of 4 goes to
  // the file and a following round of 3 stays in memory.
  void storeRound(uint32_t first, uint32_t count) {
    for (uint32_t index = first; index < first + count; ++index) store_.store(numbered(index));
    store_.checkMemory();
  }

  // The time stamps of the records read from start, each checked against its numbered original.
  std::vector<uint64_t> read(uint32_t start, uint32_t count = 0) {
    // Count 0 asks for every record from start, and getItems sets size to the bytes it used.
    Bytes buffer(1 << 16, 0xCC);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    store_.getItems(start, count, size, buffer.data());
    std::vector<uint64_t> times;
    // Records sit at offsets rounded up to 8: 44, 45 and 46 bytes each take 48.
    for (size_t offset = 0; offset < size; offset = (offset + fieldAt<uint32_t>(buffer, offset) + 7) / 8 * 8) {
      const auto record = std::span<const uint8_t>(buffer).subspan(offset, fieldAt<uint32_t>(buffer, offset));
      const SharedEntry original = numbered(static_cast<uint32_t>(fieldAt<uint64_t>(record, 8) - 1000));
      EXPECT_EQ(fieldAt<uint64_t>(record, 16), 0u) << "relative time stamps read back as 0";
      EXPECT_TRUE(std::equal(record.begin() + 24, record.end(), original->record().begin() + 24));
      times.push_back(fieldAt<uint64_t>(record, 8));
    }
    // getItems sets count to the records it returned.
    EXPECT_EQ(times.size(), count);
    return times;
  }

  static std::vector<uint64_t> times(uint64_t first, uint64_t last) {
    std::vector<uint64_t> all;
    for (uint64_t time = first; time <= last; ++time) all.push_back(time);
    return all;
  }

  EntryStore store_{"/tmp/entry_store_test"};
};

TEST_F(EntryStoreTest, WithLimitOneEveryRoundGoesToTheSwapFileAndReadsBackFromIt) {
  store_.setMemoryLimit(1);
  storeRound(0, 3);
  storeRound(3, 2);
  EXPECT_EQ(store_.swappedCount(), 5u);
  EXPECT_EQ(store_.total(), 5u);
  EXPECT_EQ(store_.swapPath(), "/tmp/entry_store_test.bin");
  EXPECT_EQ(read(0), times(1000, 1004));
}

TEST_F(EntryStoreTest, OneIndexRunsAcrossTheFileAndMemory) {
  // Records 0 to 3 are in the file and 4 to 6 in memory; reads across that boundary share one
  // index, and a start at or past the total of 7 returns nothing rather than failing.
  store_.setMemoryLimit(4);
  storeRound(0, 4);  // swapped
  storeRound(4, 3);  // held
  ASSERT_EQ(store_.swappedCount(), 4u);
  EXPECT_EQ(read(2), times(1002, 1006));
  EXPECT_EQ(read(5), times(1005, 1006));
  EXPECT_EQ(read(3, 2), times(1003, 1004));
  EXPECT_TRUE(read(7).empty());
  EXPECT_TRUE(read(8).empty());
}

TEST_F(EntryStoreTest, TheDropPolicyDiscardsTheOlderHalf) {
  // Five records reach the limit of 5; the older half, records 0 and 1, is dropped instead of
  // swapped, and the rest read from index 0.
  store_.setMemoryLimit(5);
  store_.setDropOldestHalf(true);
  storeRound(0, 5);
  EXPECT_EQ(store_.swappedCount(), 0u);
  EXPECT_EQ(read(0), times(1002, 1004));
}

TEST_F(EntryStoreTest, ABufferTakesRecordsUpToTheAlignedEndOfTheLast) {
  store_.setMemoryLimit(2);
  storeRound(0, 2);  // 44 and 45 bytes, in the file
  storeRound(2, 1);  // 46 bytes, in memory
  // Three records of 44, 45 and 46 bytes take 48 each, so 144 bytes hold all three with the last
  // one's padding.
  const uint32_t exact = 48 + 48 + 48;
  for (const bool swappedLast : {false, true}) {
    Bytes buffer(exact);
    uint32_t count = swappedLast ? 2 : 0;
    uint32_t size = swappedLast ? 96 : exact;
    store_.getItems(0, count, size, buffer.data());
    EXPECT_EQ(count, swappedLast ? 2u : 3u);
    EXPECT_EQ(size, swappedLast ? 96u : exact);

    count = 0;
    // One byte short: getItems throws, and count and size still report what fit, two records in 96
    // bytes or one in 48.
    size = swappedLast ? 95 : exact - 1;
    try {
      store_.getItems(0, count, size, buffer.data());
      ADD_FAILURE() << "a buffer one byte short is refused";
    } catch (const TraceException& error) {
      EXPECT_EQ(error.code(), 0x214000Au);
      EXPECT_EQ(count, swappedLast ? 1u : 2u);
      EXPECT_EQ(size, swappedLast ? 48u : 96u);
    }
  }
}

TEST_F(EntryStoreTest, AFlushEmptiesTheSwapFileWhileASnapshotKeepsWhatItWasGiven) {
  store_.setMemoryLimit(2);
  storeRound(0, 3);
  storeRound(3, 1);
  // The mode set here must survive the flush, which empties the file without removing it.
  ASSERT_EQ(chmod("/tmp/entry_store_test.bin", 0640), 0);
  TraceSnapshot snapshot = store_.snapshot();
  store_.flush();
  EXPECT_EQ(store_.total(), 0u);
  ASSERT_TRUE(std::filesystem::exists("/tmp/entry_store_test.bin")) << "the file stays, emptied";
  EXPECT_EQ(fileSize("/tmp/entry_store_test.bin"), 0u);
  struct stat status {};
  ASSERT_EQ(stat("/tmp/entry_store_test.bin", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  storeRound(10, 2);
  EXPECT_EQ(store_.swapPath(), "/tmp/entry_store_test.bin");
  EXPECT_EQ(read(0), times(1010, 1011));

  std::vector<uint64_t> seen;
  snapshot.forEach([&](const TraceEntry& entry) { seen.push_back(entry.timestamp()); });
  EXPECT_EQ(seen, times(1000, 1003));
}

TEST_F(EntryStoreTest, TracesThatShareAStemKeepSwapFilesOfTheirOwn) {
  {
    // A file under the plain name left from elsewhere: the first store to swap takes _1, the next
    // _2, and the stale 27 bytes stay.
    std::ofstream stale("/tmp/entry_store_test.bin");
    stale << "left by a process that died";
  }
  EntryStore second("/tmp/entry_store_test");
  store_.setMemoryLimit(1);
  second.setMemoryLimit(1);
  storeRound(0, 2);
  second.store(numbered(7));
  second.checkMemory();
  EXPECT_EQ(store_.swapPath(), "/tmp/entry_store_test_1.bin");
  EXPECT_EQ(second.swapPath(), "/tmp/entry_store_test_2.bin");
  EXPECT_EQ(read(0), times(1000, 1001));
  EXPECT_EQ(fileSize("/tmp/entry_store_test.bin"), 27u);
}

TEST_F(EntryStoreTest, ARelativeStemStaysInTheDirectoryWhereTheStoreWasMade) {
  ASSERT_EQ(chdir("/tmp"), 0);
  // The relative stem is resolved at construction, so the change to / does not move the swap file;
  // its 45 bytes are record 1 unpadded.
  EntryStore relative("relative_stem");
  ASSERT_EQ(chdir("/"), 0);
  relative.setMemoryLimit(1);
  relative.store(numbered(1));
  relative.checkMemory();
  EXPECT_EQ(relative.swapPath(), "/tmp/relative_stem.bin");
  EXPECT_EQ(fileSize("/tmp/relative_stem.bin"), 45u);
}

TEST_F(EntryStoreTest, ASwapThatFailsKeepsItsRecordsInMemoryAndTheFileWhole) {
  // Ignoring SIGXFSZ turns a write past RLIMIT_FSIZE into a failed write instead of ending the
  // process.
  signal(SIGXFSZ, SIG_IGN);
  store_.setMemoryLimit(10);
  storeRound(0, 10);
  const uint64_t swappedBytes = fileSize(store_.swapPath());
  // The disk is full after 200 more bytes: the next round of 10 records does not fit.
  const rlimit full{swappedBytes + 200, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  try {
    // The ten records need more than 200 bytes: the file error is thrown, the file keeps its old
    // size, and all twenty still read back.
    storeRound(10, 10);
    ADD_FAILURE() << "the failed swap is reported";
  } catch (const TraceException& error) {
    EXPECT_EQ(error.code(), 0x2140007u);
  }
  EXPECT_EQ(store_.swappedCount(), 10u);
  EXPECT_EQ(fileSize(store_.swapPath()), swappedBytes);
  EXPECT_EQ(read(0), times(1000, 1019));

  const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &room), 0);
  // With room again, the next checkMemory swaps the ten kept in memory.
  store_.checkMemory();
  EXPECT_EQ(store_.swappedCount(), 20u);
  EXPECT_EQ(read(0), times(1000, 1019));
}

TEST_F(EntryStoreTest, ACorruptSwapFileIsAFileErrorNotARead) {
  store_.setMemoryLimit(1);
  storeRound(0, 2);
  storeRound(2, 1);  // the store counts three records in the file; each case damages the third
  const std::string path = store_.swapPath();
  const struct {
    const char* what;
    Bytes third;
  } cases[] = {
      {"length 0", test::le(0, 4)},
      {"length past the largest record", test::le(QOR_TRACE_ENTRY_MAX_LENGTH + 1, 4)},
      {"cut record", test::join({test::le(46, 4), Bytes(10)})},
      {"LIN record of 44 bytes", test::join({test::le(44, 4), Bytes(20), test::le(1, 4), Bytes(16)})},
  };
  for (const auto& c : cases) {
    // The file is set back to the first two records, 44 + 45 bytes, before each damaged third
    // record is appended; the store still counts three.
    std::filesystem::resize_file(path, 44 + 45);
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(c.third.data()), static_cast<std::streamsize>(c.third.size()));
    Bytes buffer(4096);
    uint32_t count = 0;
    uint32_t size = static_cast<uint32_t>(buffer.size());
    try {
      // Reading fails on the third record after filling the two good ones, leaving count 2 and 96
      // bytes.
      store_.getItems(0, count, size, buffer.data());
      ADD_FAILURE() << c.what;
    } catch (const TraceException& error) {
      EXPECT_EQ(error.code(), 0x2140007u) << c.what;
      EXPECT_EQ(count, 2u) << c.what;
      EXPECT_EQ(size, 96u) << c.what;
    }
  }
}

TEST_F(EntryStoreTest, LiveOutputWritesEveryStoredRecordUntilItEnds) {
  // Records stored after endLiveOutput are not written: three lines, the third at 1002 ns.
  store_.startLiveOutput(std::make_unique<AscWriter>(kAscSplit, "/tmp/live.asc", 0, 524288000));
  storeRound(0, 3);
  EXPECT_EQ(store_.endLiveOutput(), 0u);
  storeRound(3, 1);
  const std::vector<std::string> lines = test::recordLines("/tmp/live.asc");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].substr(0, 12), "0.000001002 ");
}

TEST_F(EntryStoreTest, LiveOutputOnAFullDiskStopsWhileRecordingGoesOn) {
  store_.startLiveOutput(std::make_unique<AscWriter>(0, "/dev/full", 0, 0));
  // 3000 records exceed what the writer holds, so a write to /dev/full happens; recording goes on,
  // the first endLiveOutput reports the file error and a second returns 0.
  storeRound(0, 3000);  // more text than the writer keeps before it writes
  EXPECT_EQ(store_.total(), 3000u);
  EXPECT_EQ(store_.endLiveOutput(), 0x2140007u);
  EXPECT_EQ(store_.endLiveOutput(), 0u);
}

}  // namespace
}  // namespace qor::trace
