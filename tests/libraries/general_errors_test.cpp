// Every library reports the kit's refusals with the numbers of its own module: the libraries numbered apart
// (K-Line, Ethernet, trace, CAN STM) as well as those sharing the general numbering.
#include <gtest/gtest.h>

#include <vector>

#include "can_library.hpp"
#include "common_library.hpp"
#include "cyclor_library.hpp"
#include "diag_library.hpp"
#include "ethernet_library.hpp"
#include "flexray_library.hpp"
#include "io_library.hpp"
#include "kline_library.hpp"
#include "lin_library.hpp"
#include "most_library.hpp"
#include "qor_api.h"
#include "qor_kit/answer_reader.hpp"
#include "qor_kit/call.hpp"
#include "qor_kit/record_writer.hpp"
#include "sequence_library.hpp"
#include "stm_library.hpp"
#include "tp_library.hpp"
#include "trace_library.hpp"

namespace qor {
namespace {

// The codes each module's table gives.
struct LibraryCodes {
  const char* name;
  const kit::Library& library;
  uint32_t invalidDataLength;      // a record longer than it may be
  uint32_t invalidResponseLength;  // an answer shorter than what is read of it
  uint32_t unknownFlag;
  uint32_t invalidParameter;  // a missing pointer, a reserved byte not 0
};

const LibraryCodes kLibraries[] = {
    {"common", common::kCommon, 0x02010002, 0x02010003, 0x02010004, 0x02010007},
    {"diagnostics", diag::kDiag, 0x02030002, 0x02030003, 0x02030004, 0x02030007},
    {"CAN", can::kCan, 0x02020002, 0x02020003, 0x02020004, 0x02020007},
    {"MOST", most::kMost, 0x02040002, 0x02040003, 0x02040004, 0x02040007},
    {"LIN", lin::kLin, 0x02050002, 0x02050003, 0x02050004, 0x02050007},
    {"FlexRay", flexray::kFlexRay, 0x02070002, 0x02070003, 0x02070004, 0x02070007},
    // No length codes of their own: "invalid parameter".
    {"K-Line", kline::kKLine, 0x020F0002, 0x020F0002, 0x020F0001, 0x020F0002},
    {"Ethernet", ethernet::kEthernet, 0x02130004, 0x02130004, 0x02130002, 0x02130004},
    {"trace", trace::kTrace, 0x02140005, 0x02140005, 0x02140002, 0x02140005},
    {"CAN STM", can_stm::kStm, 0x02150003, 0x02150003, 0x02150002, 0x02150003},
    {"I/O", io::kIo, 0x02080004, 0x02080004, 0x02080002, 0x02080004},
    {"sequence", sequence::kSequence, 0x02090004, 0x02090004, 0x02090002, 0x02090004},
    // Numbered apart, without length codes: "invalid parameter" and "configuration error".
    {"rest bus", cyclor::kCyclor, 0x020A0005, 0x020A0003, 0x020A0006, 0x020A0005},
    // No parameter code of its own: "invalid length"; a short answer is an "invalid firmware response parameter".
    {"transport protocol", tp::kTp, 0x02120005, 0x02120007, 0x02120003, 0x02120005},
};

// One byte more than the record holds.
kit::RecordWriter overflowedRecord() {
  kit::RecordWriter record(4);
  record.u32(1).u8(2);
  return record;
}

TEST(LibraryGeneralErrors, AnOverflowedRecordIsRefusedWithTheLibrarysOwnCode) {
  for (const LibraryCodes& codes : kLibraries) {
    const kit::Call call(codes.library, QOR_NO_PORT);
    std::vector<uint8_t> answer{1, 2, 3};
    EXPECT_EQ(call.exchange(0x10, 1, overflowedRecord(), answer), codes.invalidDataLength) << codes.name;
    EXPECT_EQ(Qor_GetLastErrorCode(), codes.invalidDataLength) << codes.name;
    EXPECT_EQ(call.request(0x10, 1, overflowedRecord()), codes.invalidDataLength) << codes.name;
    EXPECT_EQ(call.send(0x10, overflowedRecord()), codes.invalidDataLength) << codes.name;
  }
}

TEST(LibraryGeneralErrors, TheKitsChecksReportTheLibrarysOwnCodes) {
  const std::vector<uint8_t> answer{1, 2};
  const uint8_t reserved[2] = {0, 1};
  for (const LibraryCodes& codes : kLibraries) {
    const kit::Call call(codes.library, QOR_NO_PORT);
    EXPECT_EQ(call.shortAnswer(kit::AnswerReader(answer)), codes.invalidResponseLength) << codes.name;
    EXPECT_EQ(call.checkFlags(0x6, 0x2), codes.unknownFlag) << codes.name;
    EXPECT_EQ(call.checkPointer(nullptr, "result"), codes.invalidParameter) << codes.name;
    EXPECT_EQ(call.checkReserved(reserved), codes.invalidParameter) << codes.name;
  }
}

}  // namespace
}  // namespace qor
