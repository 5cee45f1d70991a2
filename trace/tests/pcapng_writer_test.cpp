// The pcapng writer byte for byte: section header, interface descriptions per channel, packet and custom blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "export/pcapng_writer.hpp"
#include "export/trace_export.hpp"
#include "qor_test/file_faults.hpp"
#include "trace_library.hpp"
#include "trace_records.hpp"

namespace qor::trace {
namespace {

using test::Bytes;
using test::join;
using test::le;

// Every export in this file goes to this one path and is read back right away, so each test sees
// only its own output.
const std::string kFile = "/tmp/trace.pcapng";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
Bytes fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Wraps the entries in a snapshot with an empty first member, exports it, and returns what landed
// in kFile; flags and start pass through unchanged.
Bytes exported(std::vector<SharedEntry> entries, uint32_t flags = 0, uint64_t start = 0) {
  TraceSnapshot snapshot{{}, std::move(entries)};
  exportToPcapng(snapshot, flags, kFile, start);
  return fileBytes(kFile);
}

// The pcapng section header block every export starts with: block type, total length 72,
// byte-order magic, version 1.0, a section length of all ones (unknown), option 4 (user
// application) with 35 bytes of NUL-terminated text padded to 36, end of options, and the length
// again: 4+4+4+2+2+8+4+36+4+4 = 72.
const Bytes kSectionHeader =
    join({le(0x0A0D0D0A, 4), le(72, 4), le(0x1A2B3C4D, 4), le(1, 2), le(0, 2), le(~uint64_t{0}, 8), le(4, 2), le(35, 2),
          Bytes{'H', 'e', 's', 't', 'o', 'r', ' ', 'e', 'l', 'e', 'c', 't', 'r', 'o', 'n', 'i', 'c', ' ',
                'Q', 'o', 'r', '-', 'A', 'P', 'I', ' ', 'T', 'r', 'a', 'c', 'e', ' ', 'D', 'l', 'l', 0},
          le(0, 4), le(72, 4)});

// The interface description block for one channel, named by its number: link type 1 (Ethernet),
// snap length 1522, option 2 with the name padded to four bytes, option 9 holding the single byte
// 9 (nanosecond resolution), then end of options. The fixed part is 36 bytes, so "1" and "12" both
// give 40.
Bytes interfaceDescription(const std::string& name) {
  Bytes padded(name.begin(), name.end());
  // Rounds up to a multiple of four: 1 or 2 bytes become 4, and 5 becomes 8.
  padded.resize((padded.size() + 3) / 4 * 4);
  const uint32_t length = static_cast<uint32_t>(36 + padded.size());
  return join({le(1, 4),
               le(length, 4),
               le(1, 2),
               le(0, 2),
               le(1522, 4),
               le(2, 2),
               le(name.size(), 2),
               padded,
               le(9, 2),
               le(1, 2),
               {9, 0, 0, 0},
               le(0, 4),
               le(length, 4)});
}

// An enhanced packet block: interface index, the 64-bit time with the high word first, captured
// and original length, the frame padded to four, and option 2 carrying four bytes of flags. There
// are 44 fixed bytes, so 60 frame bytes give 104 and 61 bytes give 64 padded and 108.
Bytes packet(uint32_t interface, uint64_t time, const Bytes& frame, uint32_t original, uint32_t flags) {
  Bytes padded = frame;
  padded.resize((padded.size() + 3) / 4 * 4);
  const uint32_t length = static_cast<uint32_t>(44 + padded.size());
  return join({le(6, 4), le(length, 4), le(interface, 4), le(time >> 32, 4), le(time & 0xFFFFFFFF, 4),
               le(frame.size(), 4), le(original, 4), padded, le(2, 2), le(4, 2), le(flags, 4), le(0, 4),
               le(length, 4)});
}

// Bytes 0, 1, 2 and so on, so a packet's content also shows which bytes were copied; the values
// wrap after 255.
Bytes counting(size_t count) {
  Bytes bytes(count);
  for (size_t index = 0; index < count; ++index) bytes[index] = static_cast<uint8_t>(index);
  return bytes;
}

TEST(PcapngWriter, WithoutEthernetRecordsOnlyTheSectionHeaderIsWritten) {
  EXPECT_EQ(exported({}), kSectionHeader);
  // CAN and LIN records produce neither interface nor packet blocks.
  EXPECT_EQ(exported({test::canFrame(1, 5, 1, 0, {1}), test::linFrame(2, 6, 0, 1, {1}, 0)}), kSectionHeader);
}

TEST(PcapngWriter, ChannelsGetInterfacesInOrderOfAppearance) {
  // The high 32 bits are nonzero, so both halves of the timestamp split are checked.
  const uint64_t time = 0x0000000123456789;
  const Bytes bytes =
      exported({test::ethernetFrame(1, time, 0, counting(60)), test::ethernetFrame(12, time + 1, 1, counting(61)),
                test::ethernetFrame(1, time + 2, 3, counting(64))});
  // A description comes just before a channel's first packet: channel 1 becomes interface 0 and
  // channel 12 interface 1, and the third packet reuses interface 0 without a new description. The
  // third ethernetFrame argument, 0, 1 and 3, shows up as flags 1, 2 and 0x01000002.
  EXPECT_EQ(bytes, join({kSectionHeader, interfaceDescription("1"), packet(0, time, counting(60), 60, 1),
                         interfaceDescription("12"), packet(1, time + 1, counting(61), 61, 2),
                         packet(0, time + 2, counting(64), 64, 0x01000002)}));
  EXPECT_EQ(interfaceDescription("12").size(), 40u);
  EXPECT_EQ(packet(0, 0, counting(60), 60, 1).size(), 104u);
  EXPECT_EQ(packet(0, 0, counting(61), 61, 1).size(), 108u);
}

TEST(PcapngWriter, ItemsThatAreNoFramesAndFramesLongerThanTheirRecord) {
  // The entry whose last argument is 0 appears nowhere in the output, and the one with 2 becomes a
  // custom block instead of a packet.
  const SharedEntry overrun = test::ethernetFrame(4, 10, 0, counting(8), 0);
  const SharedEntry custom = test::ethernetFrame(4, 11, 0, counting(5), 2);
  // A raw item whose frame length field says 1500 while only 4 bytes follow: the packet carries
  // those 4 bytes as captured and 1500 as the original length.
  const SharedEntry cut =
      TraceEntry::fromEthernetItem(4, join({le(20, 2), le(1, 2), le(12, 8), {0, 0}, le(1500, 2), {7, 8, 9, 10}}));
  EXPECT_EQ(exported({overrun, custom, cut}),
            join({kSectionHeader, interfaceDescription("4"),
                  join({le(0x40000BAD, 4), le(24, 4), le(0, 4), counting(5), Bytes(3), le(24, 4)}),
                  packet(0, 12, {7, 8, 9, 10}, 1500, 1)}));
}

TEST(PcapngWriter, FromTheStartTimeEarlierRecordsAreLeftOut) {
  const std::vector<SharedEntry> entries{test::ethernetFrame(1, 999, 0, counting(60)),
                                         test::ethernetFrame(1, 1001, 0, counting(60))};
  // With kPcapngFromStartTime the record at 999, before start 1000, is dropped, and the one at
  // 1001 is written at 1, relative to the start.
  EXPECT_EQ(exported(entries, kPcapngFromStartTime, 1000),
            join({kSectionHeader, interfaceDescription("1"), packet(0, 1, counting(60), 60, 1)}));
  // Without that flag the start time neither filters nor shifts anything.
  EXPECT_EQ(exported(entries, 0, 1000),
            join({kSectionHeader, interfaceDescription("1"), packet(0, 999, counting(60), 60, 1),
                  packet(0, 1001, counting(60), 60, 1)}));
}

TEST(PcapngWriter, UnknownFlagsAndFilesThatCannotBeWritten) {
  // Returns the TraceException code of a failed export, or 0 if it succeeded.
  const auto failure = [](uint32_t flags, const std::string& path) -> uint32_t {
    TraceSnapshot snapshot{{}, {test::ethernetFrame(1, 1, 0, counting(60))}};
    try {
      exportToPcapng(snapshot, flags, path, 0);
    } catch (const TraceException& error) {
      return error.code();
    }
    return 0;
  };
  // Flag 2 is refused as unknown; a missing directory and a device that takes no bytes share the
  // file error code.
  EXPECT_EQ(failure(2, kFile), 0x2140002u);
  EXPECT_EQ(failure(0, "/tmp/no/such/directory/trace.pcapng"), 0x2140007u);
  EXPECT_EQ(failure(0, "/dev/full"), 0x2140007u) << "a full disk";

  // An export that the disk cannot take whole (it fills after 4 KiB) leaves the old file byte for byte.
  const qor::test::TemporaryDirectory directory;
  const std::string path = directory.file("trace.pcapng");
  ASSERT_TRUE(qor::test::writeFile(path, "the old capture"));
  std::vector<SharedEntry> entries;
  // 100 packets of 104 bytes plus the header go far past the 4096-byte limit, so the write fails
  // part way.
  for (uint32_t index = 0; index < 100; ++index) entries.push_back(test::ethernetFrame(1, index, 0, counting(60)));
  TraceSnapshot snapshot{{}, entries};
  {
    const qor::test::FileSizeLimit fullDisk(4096);
    EXPECT_THROW(exportToPcapng(snapshot, 0, path, 0), TraceException);
  }
  EXPECT_EQ(qor::test::readFile(path), "the old capture");
  // Only the original name remains, so no partial or temporary file is left in the directory.
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"trace.pcapng"});

  // A file of two names is written in place: both hold the export.
  const std::string second = directory.file("second.pcapng");
  // Adds a second hard link to the same file.
  ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
  exportToPcapng(snapshot, 0, path, 0);
  // Both names still show the same new content, so the export rewrote the existing file rather
  // than putting a new one under one name.
  EXPECT_EQ(qor::test::readFile(second), qor::test::readFile(path));
  EXPECT_NE(qor::test::readFile(second), "the old capture");
}

}  // namespace
}  // namespace qor::trace
