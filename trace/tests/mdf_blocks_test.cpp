// The MDF block model, structure blocks and data lists: placement and in-place rewrites, the identification block,
// the layouts of the structure blocks, and data lists of compressed blocks, checked in the bytes they leave and by
// the independent checker.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "data_blocks.hpp"
#include "mdf_files.hpp"
#include "structure_blocks.hpp"
#include "text_blocks.hpp"

namespace MDF {
namespace {

using test::at;
using test::fileBytes;
using test::textAt;

// SetUp opens a fresh FileStream on the same path for each test. The IDBLOCK is written at offset
// 0 by every writeTree call.
class MdfBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("/tmp/mdf");
    ASSERT_TRUE(stream.Open(path));
  }
  // The stream is closed before reading so that everything written is on disk; it cannot be used
  // afterwards.
  std::vector<uint8_t> closeAndRead() {
    stream.close();
    return fileBytes(path);
  }
  // Places the tree behind the identification block and writes every block that asks for it, in file order.
  void writeTree(Block& root) {
    id.Write(stream);
    // Placement starts at the end of the identification block or at the end of the file, whichever
    // is later. A second call therefore places new blocks after everything already written, while
    // blocks placed earlier keep their positions.
    int64_t position = std::max<int64_t>(IDBLOCK::kLength, stream.EndOfFile());
    std::vector<Block*> toWrite;
    root.Block_PlaceAndList(false, &position, &toWrite);
    std::sort(toWrite.begin(), toWrite.end(),
              [](const Block* a, const Block* b) { return a->Block_FilePos() < b->Block_FilePos(); });
    for (Block* block : toWrite) block->Write(stream);
  }

  const std::string path = "/tmp/mdf/blocks.mf4";
  FileStream stream;
  IDBLOCK id;
};

TEST_F(MdfBlocks, APlacementWalkLaysBlocksOutDepthFirstInLinkOrderOnEightByteBoundaries) {
  HDBLOCK header(5);
  auto* group = header.Adopt<DGBLOCK>(false);
  auto* channels = header.Adopt<CGBLOCK>("CAN1", 0, 6, 0);
  auto* time = header.Adopt<CNBLOCK>("t", 2, 1, 0, 0, 64);
  header.Link_DGBLOCK(group);
  group->Link_CGBLOCK(channels);
  channels->Link_CNBLOCK(time);

  // 65 is not a multiple of 8, so the header lands at 72, the next eight-byte boundary. Each later
  // block starts where the one before ends: 72 + 104 = 176 for the DG, and so on up to 568.
  int64_t position = 65;
  std::vector<Block*> toWrite;
  header.Block_PlaceAndList(false, &position, &toWrite);
  // HD 104 bytes, DG 64, CG 104, CN 160, the CN's name "t" 32, then the CG's name "CAN1" 32.
  EXPECT_EQ(header.Block_FilePos(), 72);
  EXPECT_EQ(group->Block_FilePos(), 176);
  EXPECT_EQ(channels->Block_FilePos(), 240);
  EXPECT_EQ(time->Block_FilePos(), 344);
  // The CG reaches the CN through a link before its own name at link 2. The walk finishes the CN
  // and the CN's name "t" first, so the CG's name comes last, at 536.
  EXPECT_EQ(time->Links_Get(2)->Block_FilePos(), 504);
  EXPECT_EQ(channels->Links_Get(2)->Block_FilePos(), 536);
  EXPECT_EQ(position, 568);
  EXPECT_EQ(toWrite.size(), 6u);

  // Placed blocks keep their place; only blocks that ask for it are listed again.
  for (Block* block : toWrite) block->Write(stream);
  toWrite.clear();
  header.Block_PlaceAndList(false, &position, &toWrite);
  EXPECT_TRUE(toWrite.empty());
  EXPECT_EQ(position, 568);
}

TEST_F(MdfBlocks, ABlockBeyondTheEndIsPrecededByZeros) {
  TXBLOCK text("abc");
  // On an empty file, a block placed at 200 has the 200 bytes before it written as zeros. The TX
  // block takes 32 bytes: its 24-byte header, then "abc" with its terminating NUL. The file ends
  // at 232.
  text.Block_FilePos_Set(200);
  text.Write(stream);
  const auto bytes = closeAndRead();
  ASSERT_EQ(bytes.size(), 232u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 200, 0), 200);
  EXPECT_EQ(textAt(bytes, 200, 4), "##TX");
  // The block length field sits at offset 8 of the block header.
  EXPECT_EQ(at<uint64_t>(bytes, 208), 32u);
  EXPECT_EQ(textAt(bytes, 224, 4), std::string("abc\0", 4));
}

TEST_F(MdfBlocks, AWrittenBlockIsPatchedInPlaceAndAnUnplacedOneWritesNothing) {
  CNBLOCK channel("", 0, 0, 0, 64, 8);
  EXPECT_EQ(channel.Write(stream), 0) << "no place, nothing written (least of all over the identification block)";
  EXPECT_EQ(stream.EndOfFile(), 0);

  TXBLOCK name("speed");
  // The CN at 64 spans 160 bytes and ends exactly at 224, where its name is placed.
  channel.Block_FilePos_Set(64);
  name.Block_FilePos_Set(224);
  channel.Write(stream);
  name.Write(stream);
  // This is the file's length after the first writes; the rewrite below must not change it.
  const int64_t length = stream.EndOfFile();
  EXPECT_FALSE(channel.WriteRequest());

  // Setting a link raises the block's write request again. The next Write then patches the block
  // at its old position rather than appending it.
  channel.Links_Set(2, &name);
  EXPECT_TRUE(channel.WriteRequest());
  channel.Write(stream);
  EXPECT_EQ(stream.EndOfFile(), length);
  const auto bytes = closeAndRead();
  // The CN's header is 24 bytes and each link 8, so link 2 lies at 64 + 24 + 16 and now holds the
  // name's position 224. Its data section starts after its eight links, at 64 + 88, and the bit
  // count at offset 8 of that section is still 8.
  EXPECT_EQ(at<uint64_t>(bytes, 64 + 24 + 2 * 8), 224u);
  EXPECT_EQ(at<uint32_t>(bytes, 64 + 88 + 8), 8u) << "the data section stayed as written";
}

TEST_F(MdfBlocks, SettingALinkBeyondTheListGrowsItWithNullLinks) {
  // The SI starts with three links. Setting index 7 fills indices 3 to 6 with null links, and the
  // length becomes the 24-byte header, eight 8-byte links and 8 data bytes.
  SIBLOCK source("", 1, 2, 2, 0);
  TXBLOCK sourcePath("p");
  EXPECT_EQ(source.Links_Count(), 3u);
  source.Links_Set(7, &sourcePath);
  EXPECT_EQ(source.Links_Count(), 8u);
  for (uint32_t index : {1u, 3u, 4u, 5u, 6u}) EXPECT_EQ(source.Links_Get(index), nullptr);
  EXPECT_EQ(source.Links_Get(7), &sourcePath);
  EXPECT_EQ(source.Block_Length(), 24u + 8 * 8 + 8);
}

TEST_F(MdfBlocks, APlacementWalkDoesNotDescendBelowADataList) {
  DGBLOCK group(false);
  DLBLOCK list(&group, 4, false, stream);
  int64_t position = 64;
  std::vector<Block*> toWrite;
  // Only the DL itself is listed. The data block behind its link 1 keeps position 0, because the
  // walk does not go below a data list.
  list.Block_PlaceAndList(true, &position, &toWrite);
  ASSERT_EQ(toWrite.size(), 1u);
  EXPECT_EQ(toWrite[0], &list);
  EXPECT_EQ(list.Links_Get(1)->Block_FilePos(), 0) << "the data block is placed by its list";
}

TEST_F(MdfBlocks, TheIdentificationBlockIsFinalizedOnlyWithoutFlagsAndOnASoundFile) {
  // With a flag set, Finalize writes the unfinalized identification, the flag value at offset 60
  // and the version number 410 at offset 28.
  id.UnfinFlags(1);
  EXPECT_TRUE(id.Finalize(stream));
  stream.flush();
  auto bytes = fileBytes(path);
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(textAt(bytes, 0, 24), std::string("UnFinMF 4.10    Qor_API\0", 24));
  EXPECT_EQ(at<uint16_t>(bytes, 28), 410u);
  EXPECT_EQ(at<uint16_t>(bytes, 60), 1u);

  // After Block_Reset the flags read 0, and Finalize writes the finalized identification over the
  // same 64 bytes.
  id.Block_Reset();
  EXPECT_TRUE(id.Finalize(stream));
  stream.flush();
  bytes = fileBytes(path);
  EXPECT_EQ(textAt(bytes, 0, 8), "MDF     ");
  EXPECT_EQ(at<uint16_t>(bytes, 60), 0u);

  FileStream failed;
  ASSERT_TRUE(failed.Open("/tmp/mdf/failed.mf4"));
  // Setting badbit makes the stream count as failed before Finalize runs.
  failed.setstate(std::ios::badbit);
  IDBLOCK other;
  EXPECT_FALSE(other.Finalize(failed)) << "a stream that failed is never marked finalized";
}

TEST_F(MdfBlocks, StructureBlocksHoldTheirFieldsWhereTheFormatPutsThem) {
  // Bit position 95 splits into byte 11 and bit 7 (95 = 11 × 8 + 7); the checks below find both in
  // the written data section.
  CNBLOCK channel("", 0, 0, 0, 95, 1);
  CCBLOCK table(CCBLOCK::kValueToText, 0, "");
  table.ValueTexts_Set({{0, "Rx"}, {1, "Tx"}}, "");
  channel.Links_Set(CNBLOCK::kLinkConversion, &table);
  // Two value texts and a default text add 3 links to the 4 others, giving 7 links and a length of
  // 24 + 7 × 8 + 40.
  EXPECT_EQ(table.Links_Count(), 4u + 3u);
  EXPECT_EQ(table.Block_Length(), 24u + 7 * 8 + 40);
  EXPECT_EQ(channel.Links_Get(2), nullptr) << "an empty name makes no text block";
  // writeTree(channel) places the CN right behind the 64-byte identification block. Its data
  // section therefore starts after the 24-byte header and eight links, at 64 + 24 + 64.
  writeTree(channel);
  const auto bytes = closeAndRead();
  const size_t data = 64 + 24 + 8 * 8;
  EXPECT_EQ(bytes[data + 3], 7u) << "bit offset";
  EXPECT_EQ(at<uint32_t>(bytes, data + 4), 11u) << "byte offset";
  EXPECT_EQ(at<uint32_t>(bytes, data + 8), 1u) << "bit count";

  struct TextCase {
    std::string text;
    uint64_t length;
  };
  // The texts sit on either side of the 8-byte steps of the block's data part; each resulting
  // length is a multiple of 8.
  for (const TextCase& row : {TextCase{"t", 32}, {"1234567", 40}, {"12345678", 40}, {"123456789012345", 48}}) {
    EXPECT_EQ(TXBLOCK(row.text).Block_Length(), row.length) << row.text;
  }
}

TEST_F(MdfBlocks, ChainsAppendAtTheirEnd) {
  DGBLOCK group(false);
  CGBLOCK first("a", 0, 0, 0), second("b", 0, 0, 0), third("c", 0, 0, 0);
  // Linking a CG to a DG that already has one appends it to the end of the chain, behind second,
  // rather than replacing first.
  group.Link_CGBLOCK(&first);
  first.Link_CGBLOCK(&second);
  group.Link_CGBLOCK(&third);
  EXPECT_EQ(group.Links_Get(1), &first);
  EXPECT_EQ(first.Links_Get(0), &second);
  EXPECT_EQ(second.Links_Get(0), &third);

  HDBLOCK header(1000);
  // RelativeTime subtracts the header's start time. A time before the start, such as 999, comes
  // back unchanged.
  EXPECT_EQ(header.RelativeTime(1500), 500u);
  EXPECT_EQ(header.RelativeTime(1000), 0u) << "a record at the start time is at 0, not at the absolute time";
  EXPECT_EQ(header.RelativeTime(999), 999u);
}

TEST_F(MdfBlocks, EventsAreBuiltByTheirRulesAndEmptyOnesAreNeverLinked) {
  HDBLOCK header;
  // Event_Add returns the stored event or nullptr. The next three calls are refused, and the
  // checker's list of five shows they are never written.
  EVBLOCK* begin = header.Event_Add(std::make_unique<EVBLOCK>("Begin of Recording", EVBLOCK::kRecording, 4, 0));
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(header.Event_Add(std::make_unique<EVBLOCK>("x", EVBLOCK::kRecording, 4, 5, nullptr)), nullptr);
  EXPECT_EQ(header.Event_Add(std::make_unique<EVBLOCK>("x", EVBLOCK::kMarker, 4, 5, begin)), nullptr);
  EXPECT_EQ(header.Event_Add(std::make_unique<EVBLOCK>("x", EVBLOCK::kRecordingInterrupt, 0, 5, begin, nullptr)),
            nullptr);
  auto* interrupt = header.Event_Add(std::make_unique<EVBLOCK>("Pause", EVBLOCK::kRecordingInterrupt, 1, 10, begin));
  // The Pause event returned by Event_Add is passed to Resume, which the checker then shows as
  // rangeevent=1.
  header.Event_Add(std::make_unique<EVBLOCK>("Resume", EVBLOCK::kRecordingInterrupt, 1, 20, begin, interrupt));
  header.Event_Add(std::make_unique<EVBLOCK>("Mark", EVBLOCK::kMarker, 2, 30));
  header.Event_Add(std::make_unique<EVBLOCK>("End of Recording", EVBLOCK::kRecording, 4, 40, begin));
  writeTree(header);
  stream.close();

  // The independent checker reads the file back, and status 0 is required. Its EVENT lines give
  // each event's index, its fields and its links as event indices.
  const auto checked = test::checkFile(path);
  EXPECT_EQ(checked.status, 0) << checked.all();
  EXPECT_EQ(checked.starting("EVENT"),
            (std::vector<std::string>{
                "EVENT 0 type=0 range=1 cause=4 time=0 name=Begin of Recording parent=- rangeevent=- scopes=-",
                "EVENT 1 type=1 range=1 cause=1 time=10 name=Pause parent=0 rangeevent=- scopes=-",
                "EVENT 2 type=1 range=2 cause=1 time=20 name=Resume parent=0 rangeevent=1 scopes=-",
                "EVENT 3 type=6 range=0 cause=2 time=30 name=Mark parent=- rangeevent=- scopes=-",
                "EVENT 4 type=0 range=2 cause=4 time=40 name=End of Recording parent=- rangeevent=0 scopes=-"}))
      << checked.all();
}

TEST_F(MdfBlocks, DataThatDoesNotShrinkIsStoredPlainAndAnEmptyListWritesNothing) {
  DGBLOCK group(false);
  writeTree(group);
  // The list is created after the DG has been written; with nothing inserted, Write reports false.
  DLBLOCK list(&group, 4, true, stream);
  EXPECT_FALSE(list.Write());
  // The fixed seed 5 makes the noise identical on every run.
  std::mt19937 random(5);
  std::vector<uint8_t> noise(1'000'000), zeros(1'000'000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  // The two noise pieces fill the first data block, which stays plain because the noise does not
  // shrink. The zeros open a second block, which is stored compressed.
  for (const auto* piece : {&noise, &noise, &zeros}) ASSERT_TRUE(list.Insert(*piece));
  EXPECT_TRUE(list.Write());
  EXPECT_FALSE(list.Write()) << "flushing twice is harmless";
  const auto bytes = closeAndRead();
  // The DG sits at 64, so its data link (link 2) is at 64 + 24 + 16 and points to an HL. The HL's
  // first link points to the DL, whose links 1 and 2 are the two data blocks.
  const uint64_t headerList = at<uint64_t>(bytes, 64 + 24 + 2 * 8);
  const uint64_t firstList = at<uint64_t>(bytes, headerList + 24);
  const uint64_t plain = at<uint64_t>(bytes, firstList + 24 + 8);
  const uint64_t compressed = at<uint64_t>(bytes, firstList + 24 + 16);
  ASSERT_EQ(textAt(bytes, plain, 4), "##DT");
  EXPECT_EQ(at<uint64_t>(bytes, plain + 8), 24u + 2'000'000);
  EXPECT_TRUE(std::equal(noise.begin(), noise.end(), bytes.begin() + static_cast<ptrdiff_t>(plain) + 24));
  ASSERT_EQ(textAt(bytes, compressed, 4), "##DZ");
  EXPECT_EQ(textAt(bytes, compressed + 24, 2), "DT");
  // A DZ keeps the original block type "DT" at the start of its data and the uncompressed length,
  // 1,000,000, eight bytes further on.
  EXPECT_EQ(at<uint64_t>(bytes, compressed + 24 + 8), 1'000'000u);
  // The DL's offsets follow its three links and 8 more bytes. The second offset counts the
  // uncompressed bytes before the second block: 2,000,000.
  EXPECT_EQ(at<uint64_t>(bytes, firstList + 24 + 3 * 8 + 8 + 8), 2'000'000u);
}

TEST(MdfDataBlock, APieceFitsOnlyWhileFortyEightBytesStayFree) {
  DataBlockDynamic block;
  // fill leaves 59 bytes of capacity. A 12-byte piece would leave 47 free, under 48, and is
  // refused. 11 bytes leave exactly 48 and fit, after which even 1 byte does not.
  const std::vector<uint8_t> fill(DataBlockDynamic::kCapacity - 59), piece(12);
  ASSERT_TRUE(block.Insert(fill));
  EXPECT_FALSE(block.Insert(piece));
  EXPECT_EQ(block.DataBytes(), fill.size());
  EXPECT_TRUE(block.Insert(std::span(piece).first(11)));
  EXPECT_FALSE(block.Insert(std::span(piece).first(1)));
}

// A recording of one channel group written through the blocks: a time channel and a frame channel whose members
// are fixed fields, a constant, a value-to-text flag, a maximum-length field and a variable-length field in signal
// data. Enough records for six data blocks, so the records' data list needs a second DL block.
class MdfRecording : public MdfBlocks {
 protected:
  static constexpr uint32_t kPayload = 976;
  // The fixed fields are the time at bytes 0 to 7, the identifier at 8 to 11, the direction at bit
  // 6 of byte 12 and the length at byte 13. Then come 16 short bytes at 14 to 29 and the
  // signal-data offset at 30 to 37. The payload follows, for 1014 bytes in all.
  static constexpr uint32_t kRecordBytes = 38 + kPayload;
  static constexpr uint32_t kRecords = 10500;

  struct Frame {
    uint64_t time;
    uint32_t identifier;
    bool sent;
    std::vector<uint8_t> shortBytes;
    std::vector<uint8_t> signal;
    std::vector<uint8_t> payload;
  };

  // Empty input gives "-", the way the checker prints an empty field.
  static std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) text += {digits[byte >> 4], digits[byte & 15]};
    return text.empty() ? "-" : text;
  }

  // Every value follows from the index except the random bytes drawn from the shared generator:
  // the signal bytes, and a noise payload every fifth record. frameAt must therefore be called in
  // index order with a generator seeded the same way. Other payloads are zeros with one byte set.
  static Frame frameAt(uint32_t index, std::mt19937& random) {
    Frame frame{1000 * uint64_t{index}, index * 7919u, index % 3 == 0, {}, {}, std::vector<uint8_t>(kPayload)};
    // shortBytes is 0 to 16 bytes long (index % 17), never more than the 16-byte field it goes
    // into.
    frame.shortBytes.resize(index % 17);
    for (uint8_t& byte : frame.shortBytes) byte = static_cast<uint8_t>(index + 1);
    frame.signal.resize(index % 9);
    for (uint8_t& byte : frame.signal) byte = static_cast<uint8_t>(random());
    if (index % 5 == 0) {
      for (uint8_t& byte : frame.payload) byte = static_cast<uint8_t>(random());
    } else {
      frame.payload[index % kPayload] = static_cast<uint8_t>(index);
    }
    return frame;
  }

  // BusChannel reads 7.0 for every record because its conversion is a constant, offset 7 and
  // factor 0, not a stored value.
  static std::string expectedLine(uint32_t index, const Frame& frame) {
    return "RECORD " + std::to_string(index) + " t=" + std::to_string(frame.time) +
           " Frame.BusChannel=7.0 Frame.ID=" + std::to_string(frame.identifier) +
           " Frame.Dir=" + (frame.sent ? "1(Tx)" : "0(Rx)") +
           " Frame.Length=" + std::to_string(frame.shortBytes.size()) + " Frame.Short=" + hex(frame.shortBytes) +
           " Frame.Data=" + hex(frame.signal) + " Frame.Payload=" + hex(frame.payload);
  }
};

TEST_F(MdfRecording, RecordsAndSignalDataComeBackThroughCompressedChainedDataLists) {
  HDBLOCK header(1'000'000);
  header.Links_SetOwned(HDBLOCK::kLinkFileHistory, std::make_unique<FHBLOCK>(1'000'000, "<FHcomment/>"));
  auto* group = header.Adopt<DGBLOCK>(false);
  auto* channels = header.Adopt<CGBLOCK>("BUS7", 0, 6, 0);
  header.Link_DGBLOCK(group);
  group->Link_CGBLOCK(channels);
  channels->Links_Set(CGBLOCK::kLinkSource, header.Adopt<SIBLOCK>("Frame", 7, 2, 2, 0));

  auto* time = header.Adopt<CNBLOCK>("t", 2, 1, 0, 0, 64);
  // A linear conversion with offset 0 and factor 1e-9 turns the 64-bit time into seconds.
  auto* seconds = header.Adopt<CCBLOCK>(CCBLOCK::kLinear, 0, "s");
  seconds->Value_Add(0);
  seconds->Value_Add(1e-9);
  time->Links_Set(CNBLOCK::kLinkConversion, seconds);
  time->Links_SetOwned(6, Text_Make("s"));
  channels->Link_CNBLOCK(time);
  // Frame is a composition. Each member is linked below it by Link_CNBLOCK(member, true) and
  // covers a slice of its bytes, given as a bit offset such as 12 * 8 + 6 for the direction bit.
  auto* frame = header.Adopt<CNBLOCK>("Frame", 0, 0, 10, 64, 0);
  frame->Flags_Set(0x440);
  channels->Link_CNBLOCK(frame);

  auto* busChannel = header.Adopt<CNBLOCK>("Frame.BusChannel", 6, 0, 0, 64, 0);
  auto* constant = header.Adopt<CCBLOCK>(CCBLOCK::kLinear, 0, "");
  constant->Value_Add(7);
  constant->Value_Add(0);
  busChannel->Links_Set(CNBLOCK::kLinkConversion, constant);
  // The direction is bit 6 of byte 12, matching the 0x40 written into that byte for sent frames.
  auto* direction = header.Adopt<CNBLOCK>("Frame.Dir", 0, 0, 0, 12 * 8 + 6, 1);
  auto* directions = header.Adopt<CCBLOCK>(CCBLOCK::kValueToText, 0, "");
  directions->ValueTexts_Set({{0, "Rx"}, {1, "Tx"}}, "");
  direction->Links_Set(CNBLOCK::kLinkConversion, directions);
  auto* length = header.Adopt<CNBLOCK>("Frame.Length", 0, 0, 0, 13 * 8, 8);
  // Frame.Short is a 16-byte field whose used length is given by Frame.Length through the data
  // link.
  auto* shortBytes = header.Adopt<CNBLOCK>("Frame.Short", 5, 0, 10, 14 * 8, 128);
  shortBytes->Links_Set(CNBLOCK::kLinkData, length);
  // Frame.Data stores an 8-byte offset into the signal-data list, not the bytes themselves.
  auto* signal = header.Adopt<CNBLOCK>("Frame.Data", 1, 0, 10, 30 * 8, 64);
  auto* payload = header.Adopt<CNBLOCK>("Frame.Payload", 0, 0, 10, 38 * 8, kPayload * 8);
  for (CNBLOCK* member : {busChannel, header.Adopt<CNBLOCK>("Frame.ID", 0, 0, 0, 64, 32), direction, length, shortBytes,
                          signal, payload}) {
    member->Flags_Set(0x440);
    frame->Link_CNBLOCK(member, true);
  }

  // One list takes the group's records and the other the signal data of Frame.Data. Both exist
  // before the first writeTree.
  DLBLOCK records(group, 4, true, stream);
  DLBLOCK signalData(signal, 4, true, stream);
  writeTree(header);
  EXPECT_EQ(channels->DataBytes(), kRecordBytes);

  std::mt19937 random(11);
  std::vector<std::string> expected;
  // Each signal-data entry is a 4-byte length followed by the bytes, and a record stores the
  // running total before its entry. Index 0 has no signal bytes and gets offset 0. Index 1, with
  // one byte, gets 4. Index 2 gets 9.
  uint64_t signalOffset = 0;
  for (uint32_t index = 0; index < kRecords; ++index) {
    const Frame row = frameAt(index, random);
    ByteWriter value;
    value.Put(static_cast<uint32_t>(row.signal.size()));
    for (uint8_t byte : row.signal) value.Put(byte);
    ASSERT_TRUE(signalData.Insert(value.Bytes()));
    ByteWriter record(kRecordBytes);
    record.Put(row.time).Put(row.identifier).Put(static_cast<uint8_t>(row.sent ? 0x40 : 0));
    record.Put(static_cast<uint8_t>(row.shortBytes.size()));
    for (uint8_t byte : row.shortBytes) record.Put(byte);
    // The short field is padded with zeros to its full 16 bytes, so the offset and the payload
    // land at bytes 30 and 38.
    record.Zeros(16 - row.shortBytes.size()).Put(signalOffset);
    for (uint8_t byte : row.payload) record.Put(byte);
    ASSERT_EQ(record.Bytes().size(), kRecordBytes);
    ASSERT_TRUE(records.Insert(record.Bytes()));
    signalOffset += value.Bytes().size();
    expected.push_back(expectedLine(index, row));
  }
  EXPECT_TRUE(records.Write());
  EXPECT_TRUE(signalData.Write());
  // Both lists were flushed above, so the records list holds nothing more.
  EXPECT_FALSE(records.Write()) << "an empty block is not written";
  // The cycle count is set after all records. The second writeTree then writes the blocks that
  // request it, such as the CG with its new count, and places new blocks after the file's end.
  channels->CycleCount_Set(kRecords);
  writeTree(header);
  ASSERT_TRUE(stream.good());
  const auto bytes = closeAndRead();

  // The first DL block sits behind the HL, its first data block 56 + 3 × 32 bytes behind it; the fifth data block
  // opens a second DL block chained to the first, whose first offset counts every uncompressed byte before it.
  const int64_t headerList = static_cast<int64_t>(at<uint64_t>(bytes, group->Block_FilePos() + 24 + 2 * 8));
  ASSERT_EQ(textAt(bytes, headerList, 4), "##HL");
  const uint64_t firstList = at<uint64_t>(bytes, headerList + 24);
  EXPECT_EQ(at<uint64_t>(bytes, firstList + 24 + 8), CalcStartPos(firstList + 56 + 96));
  EXPECT_EQ(textAt(bytes, at<uint64_t>(bytes, firstList + 24 + 16), 4), "##DZ");
  // A data block takes whole records only while 48 bytes stay free, so every full block holds this
  // many bytes.
  const uint64_t blockBytes = (DataBlockDynamic::kCapacity - 48) / kRecordBytes * kRecordBytes;
  // The first DL has five links, its next list and four data blocks. Its offsets therefore start
  // at 24 + 5 × 8 + 8, and the fourth is three blocks in.
  EXPECT_EQ(at<uint64_t>(bytes, firstList + 24 + 5 * 8 + 8 + 3 * 8), 3 * blockBytes);
  const uint64_t secondList = at<uint64_t>(bytes, firstList + 24);
  ASSERT_EQ(textAt(bytes, secondList, 4), "##DL");
  EXPECT_EQ(at<uint64_t>(bytes, secondList + 24 + 3 * 8 + 8), 4 * blockBytes);

  const auto checked = test::checkFile(path);
  ASSERT_EQ(checked.status, 0) << checked.all().substr(0, 4000);
  EXPECT_TRUE(
      checked.has("GROUP 0 acq=BUS7 source=Frame sourcetype=2 bustype=2 channelno=7 flags=6 separator=0x2e "
                  "recordbytes=1014 invalbytes=0 cycles=10500"));
  EXPECT_TRUE(checked.has("CHANNEL t type=2 sync=1 dtype=0 bit=0.0 bits=64 flags=0x0 conv=linear(0.0,1e-09) unit=s"));
  EXPECT_TRUE(checked.has("CHANNEL Frame type=0 sync=0 dtype=10 bit=8.0 bits=8048 flags=0x440"));
  EXPECT_TRUE(
      checked.has("  CHANNEL Frame.Dir type=0 sync=0 dtype=0 bit=12.6 bits=1 flags=0x440 "
                  "conv=table(0:Rx,1:Tx;default=None)"));
  const auto lines = checked.starting("RECORD");
  ASSERT_EQ(lines.size(), expected.size());
  // Each RECORD line must equal expectedLine exactly, across all data blocks and both DL blocks.
  for (size_t index = 0; index < lines.size(); ++index) ASSERT_EQ(lines[index], expected[index]) << index;
}

}  // namespace
}  // namespace MDF
