// The pattern generators end to end on the generator model: each function's one request byte-exact, what the
// emulated generator keeps read back, the record checks in their order before anything is sent, and answers
// bounded by what arrived and by the caller's room.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "generator_road_fixture.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;
using PatternRoad = LvdsGeneratorRoad;

constexpr uint8_t kPattern = 0x26;
// Selector fields in order: flags 0, generator 2, reserved bytes zero; every request built from it
// starts with the function's code, then 2, 0, 0.
constexpr Qor_Lvds_PattGen_Selector_t kSecond{0, 2, {}};

TEST_F(PatternRoad, EveryFunctionSendsItsOneRequest) {
  const uint32_t port = open(1);
  const uint8_t data[3] = {7, 8, 9};
  // Flags, generator 2, pattern type 1, reserved; Init refuses type 0 as invalid and type 2 as
  // unknown.
  const Qor_Lvds_PattGen_Setting_t init{0, 2, 1, 0};
  // For Default_Create the third field is the picture format; 2 is accepted here, while 3 is
  // refused as unknown.
  const Qor_Lvds_PattGen_Setting_t format{0, 2, 2, 0};
  // The third field and the length of 3 go out as 1, 0 and 3, 0, followed by the three data bytes.
  const Qor_Lvds_PattGen_Data_t pattern{0, 2, 1, sizeof data};
  // On the wire the two 16-bit values come before the two bytes: 0x3344 and 0x5566 become 0x44,
  // 0x33, 0x66, 0x55, then 0x11, 0x22, then two zeros.
  const Qor_Lvds_PattGen_Definition_t definition{0, 2, 0x11, 0x22, 0, 0x3344, 0x5566};
  // Each 32-bit time is little-endian: 0x01020304 is sent as 4, 3, 2, 1.
  const Qor_Lvds_PattGen_Timing_t timing{kSecond, 0x01020304, 0x05060708};
  // Property id 7 is the highest the library accepts; the id takes four bytes, then the value
  // 0xCAFEF00D as 0x0D, 0xF0, 0xFE, 0xCA.
  const Qor_Lvds_PattGen_Property_t property{0, 2, 0, 7, 0xCAFEF00D};
  // Generator 2, then reserved bytes; the six 16-bit timings follow as byte pairs, so 0xFFFF ends
  // the request with 0xFF, 0xFF.
  const Qor_Lvds_PattGen_VideoTimings_t timings{2, 0, 0, {1, 2, 3, 4, 5, 0xFFFF}};
  // Each entry pairs a name for the trace with a call and the exact bytes the model must receive:
  // function code, generator, two zero bytes, then the payload in little-endian fields.
  const struct {
    const char* name;
    std::function<uint32_t()> call;
    Bytes sent;
  } calls[] = {
      {"reset", [&] { return Qor_Lvds_PattGen_Reset(port, &kSecond); }, {0, 2, 0, 0}},
      {"init", [&] { return Qor_Lvds_PattGen_Init(port, &init); }, {1, 2, 0, 0, 1, 0, 0, 0}},
      {"default", [&] { return Qor_Lvds_PattGen_Default_Create(port, &format); }, {2, 2, 0, 0, 2, 0, 0, 0}},
      {"data",
       [&] { return Qor_Lvds_PattGen_Pattern1Data_Set(port, &pattern, data); },
       {3, 2, 0, 0, 1, 0, 3, 0, 7, 8, 9}},
      {"enable", [&] { return Qor_Lvds_PattGen_Enable(port, &kSecond); }, {5, 2, 0, 0}},
      {"disable", [&] { return Qor_Lvds_PattGen_Disable(port, &kSecond); }, {6, 2, 0, 0}},
      {"definition",
       [&] { return Qor_Lvds_PattGen_Pattern1Def_Set(port, &definition); },
       {7, 2, 0, 0, 0x44, 0x33, 0x66, 0x55, 0x11, 0x22, 0, 0}},
      {"timing", [&] { return Qor_Lvds_PattGen_Timing_Set(port, &timing); }, {9, 2, 0, 0, 4, 3, 2, 1, 8, 7, 6, 5}},
      {"start", [&] { return Qor_Lvds_PattGen_Start(port, &kSecond); }, {11, 2, 0, 0}},
      {"stop", [&] { return Qor_Lvds_PattGen_Stop(port, &kSecond); }, {12, 2, 0, 0}},
      {"property",
       [&] { return Qor_Lvds_PattGen_Property_SetById(port, &property); },
       {13, 2, 0, 0, 7, 0, 0, 0, 0x0D, 0xF0, 0xFE, 0xCA}},
      {"video timings",
       [&] { return Qor_Lvds_PattGen_Pattern1_VideoTimings_Set(port, &timings); },
       {15, 2, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0xFF, 0xFF}},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    // Stops at the first refused call, because a later comparison would then look at an older
    // request.
    ASSERT_EQ(c.call(), 0u) << lastError();
    EXPECT_EQ(patterns_->lastRequest(), c.sent);
  }
  // The model's state after the whole sequence: one reset, type 1 from Init, the three data bytes,
  // the first time, and stopped because Stop came after Start.
  const auto generator = patterns_->generator(2);
  ASSERT_TRUE(generator);
  EXPECT_EQ(generator->resets, 1u);
  EXPECT_EQ(generator->patternType, 1u);
  EXPECT_EQ(generator->data, Bytes(data, data + 3));
  EXPECT_EQ(generator->firstTiming, 0x01020304u);
  EXPECT_FALSE(generator->started);
  // Each function sent exactly one request with this code, no retries or extra reads.
  EXPECT_EQ(requestsOf(kPattern), std::size(calls));
}

TEST_F(PatternRoad, ReadingsGiveBackWhatTheGeneratorHolds) {
  const uint32_t port = open(1);
  // Seeds the model's generator 2 directly, so each reading below can only come from the answer
  // the library decodes.
  emulator::LvdsPatternGenerators::Generator held;
  held.pictureFormat = 2;
  held.data = {1, 2, 3, 4, 5};
  held.firstValue = 0x1234;
  held.secondValue = 0x5678;
  held.firstByte = 0x9A;
  held.secondByte = 0xBC;
  held.properties[3] = 0x11223344;
  held.videoTimings = {10, 20, 30, 40, 50, 60};
  patterns_->setGenerator(2, held);

  Qor_Lvds_PattGen_Definition_t definition{};
  ASSERT_EQ(Qor_Lvds_PattGen_Pattern1Def_Get(port, &kSecond, &definition), 0u) << lastError();
  EXPECT_EQ(definition.generator, 2u);
  EXPECT_EQ(definition.firstValue, 0x1234u);
  EXPECT_EQ(definition.secondValue, 0x5678u);
  EXPECT_EQ(definition.firstByte, 0x9Au);
  EXPECT_EQ(definition.secondByte, 0xBCu);

  Qor_Lvds_PattGen_Property_t property{};
  const Qor_Lvds_PattGen_Property_t askFor3{0, 2, 0, 3, 0};
  ASSERT_EQ(Qor_Lvds_PattGen_Property_GetById(port, &askFor3, &property), 0u) << lastError();
  EXPECT_EQ(property.id, 3u);
  EXPECT_EQ(property.value, 0x11223344u);
  // The request carries code 14, generator 2, and the asked id as four little-endian bytes.
  EXPECT_EQ(patterns_->lastRequest(), (Bytes{14, 2, 0, 0, 3, 0, 0, 0}));
  // The model now answers with id 9; the library reports an id it does not know as
  // QOR_LVDS_PATTGEN_PROPERTY_UNKNOWN and the call still succeeds.
  patterns_->answerPropertyAs(9);
  ASSERT_EQ(Qor_Lvds_PattGen_Property_GetById(port, &askFor3, &property), 0u) << lastError();
  EXPECT_EQ(property.id, QOR_LVDS_PATTGEN_PROPERTY_UNKNOWN);

  // This reading takes a raw four-byte selector, generator number first.
  const uint8_t selector[4] = {2, 0, 0, 0};
  uint16_t values[6] = {};
  ASSERT_EQ(Qor_Lvds_PattGen_Pattern1_VideoTimings_Get(port, selector, values), 0u) << lastError();
  EXPECT_EQ(std::vector<uint16_t>(values, values + 6), (std::vector<uint16_t>{10, 20, 30, 40, 50, 60}));

  const Qor_Lvds_PattGen_Data_t request{0, 2, 0, 5};
  Qor_Lvds_PattGen_DataResult_t result{};
  // The sentinel shows how far the copy reached: five bytes arrive, so the sixth keeps 0xAA.
  uint8_t data[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  ASSERT_EQ(Qor_Lvds_PattGen_Pattern1Data_Get(port, &request, &result, data), 0u) << lastError();
  EXPECT_EQ(result.generator, 2u);
  EXPECT_EQ(result.pictureFormat, 2u);
  EXPECT_EQ(result.length, 5u);
  EXPECT_EQ(Bytes(data, data + 6), (Bytes{1, 2, 3, 4, 5, 0xAA}));
}

TEST_F(PatternRoad, PatternDataIsBoundedByTheCallersRoomAndByWhatArrived) {
  const uint32_t port = open(1);
  emulator::LvdsPatternGenerators::Generator held;
  // Format 7 is one the library does not know; the last read below reports it as 0.
  held.pictureFormat = 7;
  held.data = {1, 2, 3, 4, 5};
  patterns_->setGenerator(2, held);
  uint8_t data[8];
  std::fill(std::begin(data), std::end(data), 0xAA);
  Qor_Lvds_PattGen_DataResult_t result{};
  // Room for 4 bytes against 5 held: the call is refused before copying anything.
  const Qor_Lvds_PattGen_Data_t tooSmall{0, 2, 0, 4};
  EXPECT_EQ(Qor_Lvds_PattGen_Pattern1Data_Get(port, &tooSmall, &result, data), QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
  EXPECT_TRUE(lastErrorSays("reponse buffer (4 bytes) < response data (5 bytes)")) << lastError();
  EXPECT_EQ(data[0], 0xAA);
  const Qor_Lvds_PattGen_Data_t room{0, 2, 0, 8};
  // The next answer declares 300 bytes while only 5 arrive, so room 8 is too small against the
  // declared length.
  patterns_->declareDataLength(300);
  EXPECT_EQ(Qor_Lvds_PattGen_Pattern1Data_Get(port, &room, &result, data), QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
  EXPECT_EQ(data[0], 0xAA) << "a length beyond the answer copies nothing";
  // The same request now succeeds, so the declared length held for one answer only.
  ASSERT_EQ(Qor_Lvds_PattGen_Pattern1Data_Get(port, &room, &result, data), 0u) << lastError();
  EXPECT_EQ(result.pictureFormat, 0u) << "a format the library does not know";
}

TEST_F(PatternRoad, RecordsAreCheckedInTheirOrderBeforeAnythingIsSent) {
  const uint32_t can = open(2);
  const uint32_t port = open(1);
  // The handle is checked before the interface type: a closed port fails first, then a port opened
  // on another interface.
  EXPECT_EQ(Qor_Lvds_PattGen_Start(kClosedPort, &kSecond), QOR_ERR_API_INVALID_PORT_HANDLE);
  EXPECT_EQ(Qor_Lvds_PattGen_Start(can, &kSecond), QOR_ERR_LVDS_WRONG_INTERFACE_TYPE);

  uint32_t maximum = 0;
  ASSERT_EQ(Qor_GetParamSize(port, &maximum), 0u);
  // The error text below puts the longest pattern at 1004 bytes, so maximum is 1012: eight header
  // bytes plus data; maximum - 7 is one byte too many.
  std::vector<uint8_t> data(maximum - 7);
  const Qor_Lvds_PattGen_Data_t justTooLong{0, 0, 1, uint16_t(maximum - 7)};
  // Each refusal gives the expected code and a piece of the last error text; the order of fields
  // inside a record decides which fault is reported.
  const struct {
    const char* name;
    std::function<uint32_t()> call;
    uint32_t code;
    const char* text;
  } refusals[] = {
      {"flags before reserved bytes",
       [&] {
         // Both the flags and a reserved byte are wrong; the flag is reported.
         const Qor_Lvds_PattGen_Selector_t s{1, 0, {0, 1, 0}};
         return Qor_Lvds_PattGen_Enable(port, &s);
       },
       QOR_ERR_LVDS_UNKNOWN_FLAG, ""},
      {"byte 6 of a selector",
       [&] {
         const Qor_Lvds_PattGen_Selector_t s{0, 0, {0, 1, 0}};
         return Qor_Lvds_PattGen_Enable(port, &s);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {"pattern type 0",
       [&] {
         const Qor_Lvds_PattGen_Setting_t s{0, 0, 0, 0};
         return Qor_Lvds_PattGen_Init(port, &s);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "pattern type is invalid"},
      {"pattern type 2",
       [&] {
         const Qor_Lvds_PattGen_Setting_t s{0, 0, 2, 0};
         return Qor_Lvds_PattGen_Init(port, &s);
       },
       QOR_ERR_LVDS_UNKNOWN_MODE, "pattern type is unknown"},
      {"reserved before the pattern type",
       [&] {
         // A nonzero reserved byte wins over the unknown type 2.
         const Qor_Lvds_PattGen_Setting_t s{0, 0, 2, 1};
         return Qor_Lvds_PattGen_Init(port, &s);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {"picture format 3",
       [&] {
         const Qor_Lvds_PattGen_Setting_t s{0, 0, 3, 0};
         return Qor_Lvds_PattGen_Default_Create(port, &s);
       },
       QOR_ERR_LVDS_UNKNOWN_MODE, "picture format is unknown"},
      {"one byte past a record", [&] { return Qor_Lvds_PattGen_Pattern1Data_Set(port, &justTooLong, data.data()); },
       QOR_ERR_LVDS_INVALID_PARAMETER, "maximum length = 1004 bytes"},
      {"property 8",
       [&] {
         // Ids up to 7 are accepted; 8 is refused before sending.
         const Qor_Lvds_PattGen_Property_t p{0, 0, 0, 8, 0};
         return Qor_Lvds_PattGen_Property_SetById(port, &p);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "property id is unknown"},
      {"a definition's reserved byte",
       [&] {
         // The fifth field is the definition's reserved byte.
         const Qor_Lvds_PattGen_Definition_t d{0, 0, 0, 0, 1, 0, 0};
         return Qor_Lvds_PattGen_Pattern1Def_Set(port, &d);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {"a video timings' reserved byte",
       [&] {
         // The third field is reserved; a generator of 0 alone is fine.
         const Qor_Lvds_PattGen_VideoTimings_t t{0, 0, 1, {}};
         return Qor_Lvds_PattGen_Pattern1_VideoTimings_Set(port, &t);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {"no selector", [&] { return Qor_Lvds_PattGen_Stop(port, nullptr); }, QOR_ERR_LVDS_INVALID_PARAMETER, "is NULL"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.call(), r.code);
    EXPECT_TRUE(lastErrorSays(r.text)) << lastError();
  }
  // No refusal reached the model: every check runs before the request is built.
  EXPECT_TRUE(patterns_->requests().empty());

  // Exactly the longest pattern, 8 bytes under the maximum, is sent and kept whole by generator 0.
  const Qor_Lvds_PattGen_Data_t longest{0, 0, 1, uint16_t(maximum - 8)};
  EXPECT_EQ(Qor_Lvds_PattGen_Pattern1Data_Set(port, &longest, data.data()), 0u) << lastError();
  EXPECT_EQ(patterns_->generator(0)->data.size(), maximum - 8);
}

class ComboPatternRoad : public LvdsGeneratorRoad {
 protected:
  // Same fixture on the combo model, whose maximum parameter size may differ.
  ComboPatternRoad() : LvdsGeneratorRoad(kComboModel) {}
};

TEST_F(ComboPatternRoad, PatternDataOfAWholeSecondGenerationRecordGoAndComeBack) {
  const uint32_t port = open(1);
  uint32_t maximum = 0;
  ASSERT_EQ(Qor_GetParamSize(port, &maximum), 0u);
  std::vector<uint8_t> data(maximum - 8);
  // Multiplying by 31 and truncating to a byte gives a varied pattern, so any shift, cut or
  // reordering shows in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31);
  const Qor_Lvds_PattGen_Data_t record{0, 1, 2, uint16_t(data.size())};
  ASSERT_EQ(Qor_Lvds_PattGen_Pattern1Data_Set(port, &record, data.data()), 0u) << lastError();
  std::vector<uint8_t> read(data.size());
  // Room exactly equal to what was stored, so a full record must fit without an undersized
  // refusal.
  const Qor_Lvds_PattGen_Data_t request{0, 1, 0, uint16_t(read.size())};
  Qor_Lvds_PattGen_DataResult_t result{};
  ASSERT_EQ(Qor_Lvds_PattGen_Pattern1Data_Get(port, &request, &result, read.data()), 0u) << lastError();
  EXPECT_EQ(result.length, data.size());
  EXPECT_EQ(read, data);
}

}  // namespace
}  // namespace qor::test
