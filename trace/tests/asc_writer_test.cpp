// The ASC writer: the line of every kind of record, the file's base and time flags, split files, and files that
// cannot be opened or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "qor_api.h"
#include "qor_test/file_faults.hpp"

#include "asc_files.hpp"
#include "export/asc_writer.hpp"
#include "export/trace_export.hpp"
#include "trace_library.hpp"
#include "trace_records.hpp"

namespace qor::trace {
namespace {

using test::Bytes;
using test::join;
using test::le;

// Tests the ASC writer by writing records built with the test helpers into a file and comparing
// the record lines, or the whole file, against exact text. writeLines writes to the fixed path
// /tmp/lines.asc, so each fileLines call reads the file of the writeLines just before it. The
// cases cover the line of each CAN, LIN, Ethernet and FlexRay record, hex and decimal bases, and
// times that are absolute, from a start time or relative. They also cover the numbering and size
// of split files, the codes for files that cannot be opened or written and for refused flags and
// sizes, and how an export replaces a file.
constexpr uint64_t kTime = 1500000000;  // 1.5 s
// The bit time field is eight times the bit time in nanoseconds: 8 * 52083 is a 52083 ns bit, and
// 1e9 / 52083 truncates to the 19200 the LIN lines show.
constexpr uint32_t kBitTime19200 = 52083 * 8;

struct LineCase {
  const char* what;
  SharedEntry entry;
  const char* line;  // nullptr: the record writes no line
};

std::vector<std::string> writeLines(uint32_t flags, const std::vector<SharedEntry>& entries, uint64_t start = 0) {
  const std::string path = "/tmp/lines.asc";
  {
    // The writer lives in its own block and finish() runs before it goes, so the file is whole
    // before recordLines reads it; the replacement test shows the path keeps its old content until
    // finish.
    AscWriter writer(flags, path, start, 0);
    for (const SharedEntry& entry : entries) writer.writeEntry(*entry);
    writer.finish();
  }
  return test::recordLines(path);
}

void expectLines(uint32_t flags, const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    ASSERT_TRUE(c.entry) << c.what;
    // Each case is written alone, so a record that writes a line yields exactly one.
    const std::vector<std::string> lines = writeLines(flags, {c.entry});
    if (c.line == nullptr) {
      EXPECT_TRUE(lines.empty()) << c.what;
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.what;
    }
  }
}

// Every frame is on channel 3 at kTime; 0x10 and 0x2AB come back as 10 and 2ab in hex files and as
// 16 and 683 in decimal ones, so these fields follow the file's base.
SharedEntry flexRayFrame(uint16_t type, uint8_t indicator, uint8_t payloadWords, Bytes payload) {
  return test::flexRayEntry(3, kTime, type,
                            join({{0, indicator}, le(0x10, 2), {3, payloadWords}, le(0x2AB, 2), payload}));
}

// An Ethernet record whose frame length says more than the record holds.
SharedEntry cutEthernetFrame() {
  // The declared 100 is larger than the four bytes that follow; the expected line prints 4 and
  // only those bytes.
  return TraceEntry::fromEthernetItem(2, join({le(20, 2), le(1, 2), le(kTime, 8), {0, 0}, le(100, 2), {1, 2, 3, 4}}));
}

TEST(AscWriter, CanLinesInHex) {
  Bytes fd(12);
  for (uint8_t index = 0; index < fd.size(); ++index) fd[index] = index;
  // Extended identifiers print without their two top bits: 0xD2345678 as 12345678x and, in the
  // limits test, 0x9FFFFFFF as 1fffffffx. The FD case gives DLC 9 with 12 bytes, printed as 9 12.
  // A time of 2^60 + 1 ns comes out as 1152921504.606846977 with every digit kept, which a double
  // past 2^53 could not hold.
  expectLines(
      0,
      {
          {"classic", test::canFrame(1, kTime, 0x123, 0, {0x11, 0x22}),
           "1.500000000 CANFD 1 Rx 123   0 0 2  2 11 22 0 0 0 0 0 0 0 0"},
          {"FD extended sent with bit-rate switch and error state", test::canFrame(1, kTime, 0xD2345678, 0x6B, fd, 9),
           "1.500000000 CANFD 1 Tx 12345678x   1 1 9 12 00 01 02 03 04 05 06 07 08 09 0a 0b 0 0 7000 0 0 0 0 0"},
          {"no data bytes", test::canFrame(1, kTime, 0x7FF, 0, {}),
           "1.500000000 CANFD 1 Rx 7ff   0 0 0  0 0 0 0 0 0 0 0 0"},
          {"channel 12 in decimal", test::canFrame(12, kTime, 0x1, 0, {}),
           "1.500000000 CANFD 12 Rx 1   0 0 0  0 0 0 0 0 0 0 0 0"},
          {"error frame received", test::canFrame(1, kTime, 0, 0x04, {2}), "1.500000000 1 ErrorFrame ECC: 01100000"},
          {"error frame sent", test::canFrame(3, kTime, 0, 0x06, {1}), "1.500000000 3 ErrorFrame ECC: 10000000"},
          {"error frame without its code", test::canFrame(1, kTime, 0, 0x04, {}),
           "1.500000000 1 ErrorFrame ECC: 11100000"},
          {"rising edge", test::canFrame(1, kTime, 0, 0x10, {0}),
           "1.500000000 log trigger event (rising edge on trigger input)"},
          {"falling edge", test::canFrame(1, kTime, 0, 0x10, {1}),
           "1.500000000 log trigger event (falling edge on trigger input)"},
          {"user event", test::canFrame(1, kTime, 0, 0x10, {5, 0xAB}),
           "1.500000000 log trigger event (user event) 5 ab"},
          {"trigger event without bytes", test::canFrame(1, kTime, 0, 0x10, {}),
           "1.500000000 log trigger event (user event)"},
          {"time past 2^53 ns", test::canFrame(1, (uint64_t{1} << 60) + 1, 0x1, 0, {}),
           "1152921504.606846977 CANFD 1 Rx 1   0 0 0  0 0 0 0 0 0 0 0 0"},
      });
}

TEST(AscWriter, EthernetAndFlexRayLines) {
  // An Ethernet item made with a last argument of 0 writes no line. A FlexRay word count of 200
  // over two held bytes prints 2 2 and those bytes, and the null frame prints its length 4 but no
  // bytes.
  expectLines(
      0,
      {
          {"Ethernet sent", test::ethernetFrame(2, kTime, 1, {0xDE, 0xAD, 0xBE, 0xEF}),
           "1.500000000 ETH 2 Tx 4 :deadbeef"},
          {"Ethernet frame longer than its record", cutEthernetFrame(), "1.500000000 ETH 2 Rx 4 :01020304"},
          {"Ethernet item that is no frame", test::ethernetFrame(2, kTime, 0, {1, 2}, 0), nullptr},
          {"FlexRay frame received", flexRayFrame(1, 0x00, 2, {1, 2, 3, 4}),
           "1.500000000 Fr RMSG  1 0 3 1 10 3 Rx 0 80002 5 28 2ab FlexRay_Frame_[x|x|x] 4 4 01 02 03 04"},
          {"FlexRay null frame sent", flexRayFrame(2, 0x1E, 2, {1, 2, 3, 4}),
           "1.500000000 Fr RMSG  1 0 3 1 10 3 Tx 0 8001d 5 28 2ab FlexRay_Frame_[x|x|x] 4 0"},
          {"FlexRay payload longer than its record", flexRayFrame(1, 0x02, 200, {9, 8}),
           "1.500000000 Fr RMSG  1 0 3 1 10 3 Rx 0 80012 5 28 2ab FlexRay_Frame_[x|x|x] 2 2 09 08"},
          {"FlexRay status", test::flexRayEntry(3, kTime, 0, {}), "1.500000000 Fr EE  1 0 3 0 5 6 0 0 0"},
          {"FlexRay symbol", test::flexRayEntry(3, kTime, 4, {6}), "1.500000000 Fr SE  1 0 3 0 0 5 2 20 0 0 0 0"},
          {"FlexRay NM vector", test::flexRayEntry(3, kTime, 3, {0x1F}),
           "1.500000000 Fr SCE  1 0 3 0 1f Rx 5 0 0 0 0 0 NM_Vector: 0"},
          {"FlexRay channel event", test::flexRayEntry(3, kTime, 6, {1}), "1.500000000 Fr SCE  1 0 3 2 "},
          {"FlexRay error on B", test::flexRayEntry(3, kTime, 9, {0, 0, 0, 1}), "1.500000000 Fr EE  1 0 3 2 5 4 8 0 0"},
      });
}

TEST(AscWriter, LinLines) {
  // LIN identifiers print as their low six bits, 0xC5 as 5 and 0x41 as 1. The last data byte is
  // the checksum, and EOB lists one 0.0 per byte before it: three for three bytes, none for a
  // checksum alone. Channel 1 is written Li and others as L with their number, and the rate is
  // left-aligned in five columns, so 0 is followed by four blanks.
  expectLines(
      0,
      {
          {"frame", test::linFrame(1, kTime, 0, 0xC5, {0x11, 0x22, 0x33, 0x44}, kBitTime19200),
           "1.500000000 Li 5 Rx 3 11 22 33 checksum = 44 header time = 0, full time = 0 SOF = 1.500000 BR = 19200 "
           "break = 0 0 EOH = 0.0 EOB = 0.0 0.0 0.0 sim = 0 EOF = 0.0 RBR = 0 HBR = 0 HSO = 0 RSO = 0 CSM = unknown"},
          {"only a checksum, channel 2", test::linFrame(2, kTime, 0x40, 0x3A, {0x44}, kBitTime19200),
           "1.500000000 L2 3a Tx 0 checksum = 44 header time = 0, full time = 0 SOF = 1.500000 BR = 19200 "
           "break = 0 0 EOH = 0.0 EOB = sim = 0 EOF = 0.0 RBR = 0 HBR = 0 HSO = 0 RSO = 0 CSM = unknown"},
          {"no bytes and no bit time", test::linFrame(1, kTime, 0, 0x01, {}, 7),
           "1.500000000 Li 1 Rx 0 checksum = 00 header time = 0, full time = 0 SOF = 1.500000 BR = 0     "
           "break = 0 0 EOH = 0.0 EOB = sim = 0 EOF = 0.0 RBR = 0 HBR = 0 HSO = 0 RSO = 0 CSM = unknown"},
          {"checksum error", test::linFrame(1, kTime, 0x02, 0x05, {0x11, 0x99}, kBitTime19200),
           "1.500000000 Li 5 CSErr   Rx 1 11 checksum = 99 header time = 0, full time = 0 SOF = 1.500000 BR = 19200 "
           "break = 0 0 EOH = 0.0 EOB = 0.0 sim = 0 EOF = 0.0 RBR = 0 HBR = 0 HSO = 0 RSO = 0 CSM = unknown"},
          {"wake-up", test::linFrame(1, kTime, 0x20, 0, {}, kBitTime19200),
           "1.500000000 Li WakeupFrame   RxSOF = 1.500000 BR = 19200  0 LengthCode = 0"},
          {"trigger edge", test::linFrame(1, kTime, 0x10, 0x41, {}, 0),
           "1.500000000 Li 1 EvTrigFrmInfo   falling edge at trigger input"},
      });
}

// Numbers at the ends of their ranges and widths, in both bases: times of zero and of the largest count, start-of-frame
// times below the start and rounded across a second, bit rates wider than their field, numbers wider than theirs.
TEST(AscWriter, NumbersAtTheirLimits) {
  Bytes fd(64);
  for (size_t index = 0; index < fd.size(); ++index) fd[index] = static_cast<uint8_t>(index * 0x11);
  // A LIN frame with a single byte, its checksum, so its SOF and BR fields are all the case
  // compares.
  const auto linAt = [](uint64_t time, uint32_t bitTime) { return test::linFrame(1, time, 0, 0x01, {0x00}, bitTime); };
  // Keeps the text from SOF = up to, not including, the blank before break.
  const auto sofAndRate = [](const std::string& line) {
    const size_t from = line.find("SOF = ");
    return line.substr(from, line.find(" break") - from);
  };
  // UINT64_MAX ns is 18446744073.709551615 s. SOF is in seconds rounded to six places, so
  // 1999999500 ns gives 2.000000 and 1999999499 gives 1.999999; a time 999999500 ns before its
  // start gives -1.000000, and a difference of 2^63 ns takes the signed minimum. In these cases BR
  // is 1e9 divided by the bit time in ns, truncated: 8 * 3 gives 333333333, UINT32_MAX gives 1.
  const struct {
    const char* what;
    uint32_t flags;
    uint64_t start;
    SharedEntry entry;
    std::string line;  // the whole line, or for LIN its start-of-frame time and bit rate
  } cases[] = {
      {"time zero, identifier zero", 0, 0, test::canFrame(1, 0, 0, 0, {0}),
       "0.000000000 CANFD 1 Rx 0   0 0 1  1 00 0 0 0 0 0 0 0 0"},
      {"largest time, largest extended identifier, channel 255", 0, 0,
       test::canFrame(255, UINT64_MAX, 0x9FFFFFFF, 0x01, {0xFF, 0x0F, 0xF0, 0x10}),
       "18446744073.709551615 CANFD 255 Rx 1fffffffx   0 0 4  4 ff 0f f0 10 0 0 0 0 0 0 0 0"},
      {"64 data bytes, code f, a time just below a second", 0, 0, test::canFrame(1, 999999999, 0x7FF, 0x20, fd, 15),
       "0.999999999 CANFD 1 Rx 7ff   1 0 f 64 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff 10 21 32 43 54 65 76 87 "
       "98 a9 ba cb dc ed fe 0f 20 31 42 53 64 75 86 97 a8 b9 ca db ec fd 0e 1f 30 41 52 63 74 85 96 a7 b8 c9 da eb fc "
       "0d 1e 2f 0 0 2000 0 0 0 0 0"},
      {"no start of frame time", 0, kTime, linAt(kTime, 8 * 3), "SOF = 0.000000 BR = 333333333"},
      {"start of frame rounded up across a second", 0, 0, linAt(1999999500, 8 * 1000), "SOF = 2.000000 BR = 1000000"},
      {"start of frame rounded down", 0, 0, linAt(1999999499, 8 * 7), "SOF = 1.999999 BR = 142857142"},
      {"start of frame before the start, rounded across a second", 0, 1999999500, linAt(1000000000, 8 * 99999),
       "SOF = -1.000000 BR = 10000"},
      {"start of frame furthest before the start", 0, 1000, linAt((uint64_t{1} << 63) + 1000, UINT32_MAX),
       "SOF = -9223372036.854776 BR = 1    "},
      {"start of frame furthest after the start", 0, 0, linAt(INT64_MAX, kBitTime19200),
       "SOF = 9223372036.854776 BR = 19200"},
      // Bit times of a whole rate: the rate exactly, not one short.
      {"bit time of 1 ns", 0, 0, linAt(0, 8 * 1), "SOF = 0.000000 BR = 1000000000"},
      {"bit time of 10 us", 0, 0, linAt(0, 8 * 10000), "SOF = 0.000000 BR = 100000"},
      {"bit time of 80 us", 0, 0, linAt(0, 8 * 80000), "SOF = 0.000000 BR = 12500"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.entry) << c.what;
    // Each case uses its own flags and start time; LIN lines are compared only on SOF and BR.
    const std::vector<std::string> lines = writeLines(c.flags, {c.entry}, c.start);
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(c.entry->busType() == QOR_TRACE_BUS_LIN ? sofAndRate(lines[0]) : lines[0], c.line) << c.what;
  }
  // In decimal files: widths filled with zeros or blanks, and numbers wider than their width.
  Bytes ethernet(1500, 0x0F);
  // In decimal files the LIN bytes are zero-filled to three digits (9 as 009) and channel
  // 4294967295 prints whole. The Ethernet length is blank-filled to three columns (2 and two
  // blanks) and 1500 runs past them, while its bytes stay two hex digits each, so 1500 bytes add
  // 3000 characters. FlexRay bytes are zero-filled to two digits.
  const std::vector<std::string> decimal =
      writeLines(kAscDecimal, {test::linFrame(4294967295u, kTime, 0, 0x3F, {0, 9, 99, 100, 255}, 8 * 52083),
                               test::ethernetFrame(4294967295u, kTime, 1, ethernet),
                               test::ethernetFrame(1, kTime, 1, {0, 1}), flexRayFrame(1, 0x00, 1, {0x00, 0x09})});
  ASSERT_EQ(decimal.size(), 4u);
  EXPECT_EQ(decimal[0].substr(0, decimal[0].find(" header")),
            "1.500000000 L4294967295 63 Rx 4 000 009 099 100 checksum = 255");
  EXPECT_EQ(decimal[1].substr(0, 35), "1.500000000 ETH 4294967295 Tx 1500:");
  EXPECT_EQ(decimal[1].size(), 35u + 3000u);
  EXPECT_EQ(decimal[2], "1.500000000 ETH 1 Tx 2  :0001");
  EXPECT_EQ(decimal[3], "1.500000000 Fr RMSG  1 0 3 1 16 3 Rx 0 524290 5 40 683 FlexRay_Frame_[x|x|x] 2 2 00 09");
}

TEST(AscWriter, DecimalFilesKeepCanInHex) {
  const std::vector<std::string> lines =
      writeLines(kAscDecimal, {test::canFrame(12, kTime, 0x1AB, 0, {0xFF}),
                               test::linFrame(11, kTime, 0, 0x3A, {0x11, 0xFF}, kBitTime19200),
                               test::ethernetFrame(12, kTime, 0, {0xAB}), flexRayFrame(1, 0x00, 1, {0x0A, 0xFF})});
  // Only the CAN line keeps hex; LIN's 0x3A prints as 58 and 0x11 as 017, Ethernet's 0xAB stays
  // ab, and the second header line names the base.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1.500000000 CANFD 12 Rx 1ab   0 0 1  1 ff 0 0 0 0 0 0 0 0",
                       "1.500000000 L11 58 Rx 1 017 checksum = 255 header time = 0, full time = 0 SOF = 1.500000 "
                       "BR = 19200 break = 0 0 EOH = 0.0 EOB = 0.0 sim = 0 EOF = 0.0 RBR = 0 HBR = 0 HSO = 0 RSO = 0 "
                       "CSM = unknown",
                       "1.500000000 ETH 12 Rx 1  :ab",
                       "1.500000000 Fr RMSG  1 0 3 1 16 3 Rx 0 524290 5 40 683 FlexRay_Frame_[x|x|x] 2 2 10 255",
                   }));
  EXPECT_EQ(test::fileLines("/tmp/lines.asc")[1], "base dec  timestamps absolute");
}

TEST(AscWriter, TimesFromTheStartTimeOrRelative) {
  // From a start of 1000, the record at 900 writes no line, 2000000001 becomes 1.999999001 and the
  // LIN at 1000 becomes 0. With relative times the record at 900 is written as 0, the second
  // prints the 1999999101 ns set from the first, and the LIN SOF stays measured from the start:
  // 1000 - 1000000 ns is -0.000999.
  std::vector<SharedEntry> entries{test::canFrame(1, 900, 1, 0, {}), test::canFrame(1, 2000000001, 2, 0, {}),
                                   test::linFrame(1, 1000, 0, 1, {}, 0)};
  entries[1]->setRelativeTimestamp(*entries[1], *entries[0]);
  EXPECT_EQ(writeLines(kAscFromStartTime, entries, 1000),
            (std::vector<std::string>{"1.999999001 CANFD 1 Rx 2   0 0 0  0 0 0 0 0 0 0 0 0",
                                      "0.000000000 Li 1 Rx 0 checksum = 00 header time = 0, full time = 0 SOF = "
                                      "0.000000 BR = 0     break = 0 0 EOH = 0.0 EOB = sim = 0 EOF = 0.0 RBR = 0 "
                                      "HBR = 0 HSO = 0 RSO = 0 CSM = unknown"}));
  const std::vector<std::string> relative = writeLines(kAscFromStartTime | kAscRelativeTimes, entries, 1000000);
  ASSERT_EQ(relative.size(), 3u);
  EXPECT_EQ(relative[0], "0.000000000 CANFD 1 Rx 1   0 0 0  0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(relative[1], "1.999999101 CANFD 1 Rx 2   0 0 0  0 0 0 0 0 0 0 0 0");
  EXPECT_NE(relative[2].find(" SOF = -0.000999 "), std::string::npos) << "a record before the start is negative";
  EXPECT_EQ(test::fileLines("/tmp/lines.asc")[1], "base hex  timestamps relative");
}

TEST(AscWriter, HeaderAndClosingLine) {
  // No records: the file holds only the six header and closing lines.
  writeLines(0, {});
  const std::vector<std::string> lines = test::fileLines("/tmp/lines.asc");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(date \w{3} \w{3} [ 1-3]\d \d\d:\d\d:\d\d \d{4})"))) << lines[0];
  EXPECT_EQ(lines[1], "base hex  timestamps absolute");
  EXPECT_EQ(lines[2], "internal events logged");
  EXPECT_EQ(lines[3], "// version 8.1.0");
  // substr(5) drops date and its blank, so the trigger block carries the same date text.
  EXPECT_EQ(lines[4], "Begin Triggerblock " + lines[0].substr(5));
  EXPECT_EQ(lines[5], "End Triggerblock");
}

TEST(AscWriter, SplitFilesAreNumberedInTheFileNameOnly) {
  const struct {
    std::string base;
    std::vector<std::string> files;
  } cases[] = {
      {"/tmp/split/trace.asc", {"/tmp/split/trace.asc", "/tmp/split/trace_1.asc", "/tmp/split/trace_2.asc"}},
      {"/tmp/split/run.1/trace", {"/tmp/split/run.1/trace", "/tmp/split/run.1/trace_1", "/tmp/split/run.1/trace_2"}},
  };
  // A base ending in .asc gets _1 before the extension; a base without one gets it at the end,
  // although its directory name holds a dot.
  for (const auto& c : cases) {
    std::filesystem::create_directories(std::filesystem::path(c.base).parent_path());
    {
      AscWriter writer(kAscSplit, c.base, 0, 512);
      // About 66 bytes a line behind a header of about 150: every file takes several lines.
      for (uint32_t index = 0; index < 14; ++index) {
        writer.writeEntry(*test::canFrame(1, 1000000000ull * (index + 1), index, 0, {1, 2, 3, 4}));
      }
      writer.finish();
    }
    std::vector<std::string> all;
    std::string lastTimeBefore;
    for (size_t file = 0; file < c.files.size(); ++file) {
      const std::vector<std::string> lines = test::fileLines(c.files[file]);
      ASSERT_GE(lines.size(), 6u) << c.files[file];
      EXPECT_EQ(lines.back(), "End Triggerblock");
      if (file == 0) {
        EXPECT_EQ(lines[4].rfind("Begin Triggerblock ", 0), 0u);
      } else {
        // Each later file's fifth line names the time of the last record in the file before it and
        // that file's path.
        EXPECT_EQ(lines[4], "// " + lastTimeBefore + " previous log file: " + c.files[file - 1]);
      }
      const std::vector<std::string> records = test::recordLines(c.files[file]);
      ASSERT_FALSE(records.empty());
      lastTimeBefore = records.back().substr(0, records.back().find(' '));
      all.insert(all.end(), records.begin(), records.end());
      // Taking away the closing line with its newline and the text of the last record line leaves
      // at most 512: only the record that crossed the maximum lies past it.
      EXPECT_LE(std::filesystem::file_size(c.files[file]) - lines.back().size() - 1 - lines[lines.size() - 2].size(),
                512u)
          << "only the crossing line lies past the maximum";
    }
    ASSERT_EQ(all.size(), 14u);
    for (size_t index = 0; index < all.size(); ++index) {
      // Records keep their order across files: the n-th is at n seconds.
      EXPECT_EQ(all[index].substr(0, all[index].find(' ')), std::to_string(index + 1) + ".000000000");
    }
  }
}

// Returns the TraceException code, or 0 when the action throws nothing; other exceptions pass
// through.
uint32_t failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const TraceException& error) {
    return error.code();
  }
  return 0;
}

TEST(AscWriter, FilesThatCannotBeOpenedOrWrittenAreFileErrors) {
  TraceSnapshot snapshot{{}, {test::canFrame(1, kTime, 1, 0, {1})}};
  // A missing directory, a name with format characters and /dev/full, where opening works but
  // writing fails, all give the same code, and the message quotes the name as given with the
  // system's reason.
  EXPECT_EQ(failureOf([&] { exportToAsc(snapshot, 0, "/tmp/no/such/directory/trace.asc", 0, 0); }), 0x2140007u);
  EXPECT_NE(std::string(Qor_GetLastErrorDescription())
                .find("error opening file '/tmp/no/such/directory/trace.asc': No such file or directory"),
            std::string::npos)
      << Qor_GetLastErrorDescription();
  // A name is text, never a format.
  EXPECT_EQ(failureOf([&] { exportToAsc(snapshot, 0, "/tmp/%s%n%d/trace.asc", 0, 0); }), 0x2140007u);
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("'/tmp/%s%n%d/trace.asc'"), std::string::npos)
      << Qor_GetLastErrorDescription();
  EXPECT_EQ(failureOf([&] { exportToAsc(snapshot, 0, "/dev/full", 0, 0); }), 0x2140007u) << "a full disk";
  // Flags 16 are refused, and flags 8 with a maximum of 511 get another code, while 15 with 512 is
  // accepted.
  EXPECT_EQ(failureOf([&] { exportToAsc(snapshot, 16, "/tmp/flags.asc", 0, 0); }), 0x2140002u);
  EXPECT_EQ(failureOf([&] { exportToAsc(snapshot, 8, "/tmp/flags.asc", 0, 511); }), 0x2140005u);
  EXPECT_EQ(failureOf([&] { exportToAsc(snapshot, 15, "/tmp/flags.asc", 0, 512); }), 0u);
}

// An export takes the old file's place only whole: one that the disk cannot take (it fills after 4 KiB) fails and
// leaves the old file byte for byte, with nothing beside it, and the old file stands until the export is complete. A
// live log is written where its readers look from its start, and so is a file of two names.
TEST(AscWriter, AnExportReplacesTheOldFileOnlyWholeAndALiveLogGrowsInPlace) {
  const qor::test::TemporaryDirectory directory;
  const std::string path = directory.file("trace.asc");
  ASSERT_TRUE(qor::test::writeFile(path, "the old export"));
  std::vector<SharedEntry> entries;
  for (uint32_t index = 0; index < 200; ++index) entries.push_back(test::canFrame(1, kTime + index, index, 0, {1, 2}));
  TraceSnapshot snapshot{{}, entries};
  {
    // Writes past 4096 bytes fail while this lives; 200 lines do not fit, so the export fails and
    // neither the old content nor the directory changes.
    const qor::test::FileSizeLimit fullDisk(4096);
    EXPECT_EQ(failureOf([&] { exportToAsc(snapshot, 0, path, 0, 0); }), 0x2140007u);
  }
  EXPECT_EQ(qor::test::readFile(path), "the old export");
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"trace.asc"});

  {
    AscWriter writer(0, path, 0, 0);
    writer.writeEntry(*entries[0]);
    EXPECT_EQ(qor::test::readFile(path), "the old export") << "until the export is complete";
    writer.finish();
  }
  EXPECT_EQ(test::recordLines(path).size(), 1u);
  {
    // InPlace empties the path as the writer is made; the block ends without finish() and the
    // destructor leaves the closing line.
    AscWriter writer(kAscSplit, path, 0, 1u << 20, AscWriter::Placement::InPlace);
    EXPECT_EQ(qor::test::readFile(path), "") << "a live log starts at once";
  }
  EXPECT_EQ(test::fileLines(path).back(), "End Triggerblock") << "and is complete when its writer goes";

  const std::string second = directory.file("second.asc");
  // A second hard link to the same file: after the export it too holds all 200 records.
  ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
  exportToAsc(snapshot, 0, path, 0, 0);
  EXPECT_EQ(test::recordLines(second).size(), entries.size());
}

}  // namespace
}  // namespace qor::trace
