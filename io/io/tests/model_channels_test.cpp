// The host-type table's I/O columns against rows transcribed on their own from the list of models: where each
// model's numbers of inputs, outputs and relays come from.
#include <gtest/gtest.h>

#include "model_channels.hpp"

namespace qor::io {
namespace {

// Short aliases keep each kRows entry on one line.
constexpr IoCount F = IoCount::Firmware;
constexpr IoCount T = IoCount::Transceivers;
constexpr IoCount N = IoCount::None;

// One model's expected counting source for each channel family, plus its fixed relay count.
struct Row {
  uint32_t hostType;
  IoCount analogInputs, analogOutputs, digitalInputs, digitalOutputs, relays;
  // Nonzero only in rows where every family is N, such as host type 36 with 32 relays.
  uint16_t fixedRelays;
};

// Transceiver-based counting (T) appears only in the two analog columns; rows are checked one by
// one against modelChannels.
constexpr Row kRows[] = {
    {0, F, N, F, F, F, 0},   {18, F, N, F, F, F, 0},   {19, N, N, N, N, N, 0},  {20, F, N, F, F, F, 0},
    {22, T, T, F, F, F, 0},  {28, F, N, F, F, F, 0},   {33, N, N, N, N, N, 0},  {34, T, T, F, F, F, 0},
    {35, F, N, F, F, F, 0},  {36, N, N, N, N, N, 32},  {37, N, N, N, N, N, 16}, {52, F, N, F, F, F, 0},
    {55, F, N, F, F, N, 0},  {58, N, N, F, N, N, 0},   {59, N, N, F, N, F, 0},  {64, N, N, N, N, N, 16},
    {65, N, N, N, N, N, 18}, {68, N, N, N, N, N, 128}, {71, N, N, N, N, N, 64}, {72, T, T, F, F, F, 0},
    {73, N, N, N, N, N, 0},  {74, T, T, F, F, F, 0},   {75, N, N, F, N, F, 0},  {76, N, N, N, F, F, 0},
    {77, N, N, F, N, F, 0},  {80, T, T, F, F, F, 0},   {86, T, T, F, F, F, 0},
};

TEST(IoModelChannels, EachModelCountsWhereItsRowSays) {
  for (const Row& expected : kRows) {
    // modelChannels yields nullopt for a host type without a row, which the assertion reports by
    // host type.
    const auto row = modelChannels(expected.hostType);
    ASSERT_TRUE(row.has_value()) << expected.hostType;
    EXPECT_EQ(row->analogInputs, expected.analogInputs) << expected.hostType;
    EXPECT_EQ(row->analogOutputs, expected.analogOutputs) << expected.hostType;
    EXPECT_EQ(row->digitalInputs, expected.digitalInputs) << expected.hostType;
    EXPECT_EQ(row->digitalOutputs, expected.digitalOutputs) << expected.hostType;
    EXPECT_EQ(row->relays, expected.relays) << expected.hostType;
    EXPECT_EQ(row->fixedRelays, expected.fixedRelays) << expected.hostType;
  }
  // 87 lies past the last row, 86, and has no entry.
  EXPECT_FALSE(modelChannels(87).has_value());
}

TEST(IoModelChannels, TheFirstAnalogTransceiverDecides) {
  Qor_Common_TransceiverInfo_t info{};
  info.count = 3;
  // 0x100 is not an analog transceiver, so the search passes over it to entry 1.
  info.transceivers[0].code = 0x100;
  info.transceivers[1].code = 0x502;
  info.transceivers[2].code = 0x500;
  // 0x502 is the first analog entry, so both directions take its count of 6, inputs included.
  EXPECT_EQ(transceiverChannels(info, AnalogDirection::Inputs), 6u) << "0x502 carries outputs only";
  EXPECT_EQ(transceiverChannels(info, AnalogDirection::Outputs), 6u);
  info.transceivers[1].code = 0x501;
  // 0x501 now comes first and decides both directions with 4.
  EXPECT_EQ(transceiverChannels(info, AnalogDirection::Inputs), 4u);
  EXPECT_EQ(transceiverChannels(info, AnalogDirection::Outputs), 4u);
  // With count 1 only the non-analog 0x100 is looked at, giving 0 channels.
  info.count = 1;
  EXPECT_EQ(transceiverChannels(info, AnalogDirection::Inputs), 0u);
}

}  // namespace
}  // namespace qor::io
