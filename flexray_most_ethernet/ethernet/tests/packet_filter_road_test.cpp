// The packet filters from the library through the daemon to an emulated Ethernet controller: each field goes out
// only with its flag bit, the records byte-exact, and the refusals that send nothing.
#include <gtest/gtest.h>

#include <functional>

#include "ethernet_road.hpp"
#include "qor_ethernet_packet_filter.h"

namespace qor::test {
namespace {

// Command byte that every filter record is scripted under on the emulated device.
constexpr uint8_t kFilter = 0x28;

// Every field gets a distinct nonzero value, so a field sent without its flag would show up in the
// record instead of zeros.
Qor_Ethernet_PktFilter_t filter(uint32_t flags, uint8_t instance) {
  Qor_Ethernet_PktFilter_t f{flags, instance, 0x5A, 0x0801, 0x86DD, 0x11, 0, {}, {}, 0x1234, 0x5678};
  // The two 16-byte blocks count up from 0xB0 and 0xC0, matching what block() produces for the
  // expected records.
  for (uint8_t i = 0; i < 16; ++i) {
    f.block1[i] = static_cast<uint8_t>(0xB0 + i);
    f.block2[i] = static_cast<uint8_t>(0xC0 + i);
  }
  return f;
}
// Sixteen bytes counting up from first; block(0xB0) and block(0xC0) equal the blocks that filter()
// fills.
Bytes block(uint8_t first) {
  Bytes bytes(16);
  for (uint8_t i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

using PacketFilterRoad = EthernetRoad;

TEST_F(PacketFilterRoad, FieldsGoOutOnlyWithTheirFlags) {
  struct Case {
    const char* name;
    std::function<uint32_t(uint32_t)> call;
    Bytes request;
  };
  const Case cases[] = {
      {"every field",
       [](uint32_t p) {
         // Flags 0x7FF set eleven bits and appear in the record as 0xFF and then 0x03.
         const auto f = filter(0x7FF, 9);
         return Qor_Ethernet_PktFilter_Set(p, &f);
       },
       Record()
           .u8(0)
           .u8(1)
           .u8(0x5A)
           .u8(0)
           .u8(0xFF)
           .u8(0x03)
           .u16(0)
           .u8(9)
           .u8(0)
           .u16(0x0801)
           .u16(0x86DD)
           .u8(0x11)
           .u8(0)
           .bytes(block(0xB0))
           .bytes(block(0xC0))
           .u16(0x1234)
           .u16(0x5678)},
      {"value 2, block 2 and value 5",
       [](uint32_t p) {
         // 0x0A5 sets only bits 0, 2, 5 and 7, so only the three fields the case names keep their
         // values. The 1 and 0x5A bytes and every other field go out as zero, while the instance 3
         // goes out anyway.
         const auto f = filter(0x0A5, 3);
         return Qor_Ethernet_PktFilter_Set(p, &f);
       },
       Record()
           .u8(0)
           .u8(0)
           .u8(0)
           .u8(0)
           .u8(0xA5)
           .u8(0)
           .u16(0)
           .u8(3)
           .u8(0)
           .u16(0)
           .u16(0x86DD)
           .u8(0)
           .u8(0)
           .zeros(16)
           .bytes(block(0xC0))
           .u16(0)
           .u16(0x5678)},
      {"reset with extra",
       [](uint32_t p) {
         // Reset flags 3 bring out both the byte 1 before 0x5A and the u32 1. Set records start
         // with byte 0 and reset records with byte 1.
         const Qor_Ethernet_PktFilterReset_t reset{3, 9, 0x5A, 0};
         return Qor_Ethernet_PktFilter_Reset(p, &reset);
       },
       Record().u8(1).u8(1).u8(0x5A).u8(0).u32(1).u8(9).zeros(3)},
      {"reset",
       [](uint32_t p) {
         // With flags 0, the 0x5A given here still goes out as zero.
         const Qor_Ethernet_PktFilterReset_t reset{0, 0, 0x5A, 0};
         return Qor_Ethernet_PktFilter_Reset(p, &reset);
       },
       Record().u8(1).u8(0).u8(0).u8(0).u32(0).u8(0).zeros(3)},
  };
  // Every case's record is scripted before any call runs, and the calls then run in the same
  // order. Each answer is the record's first byte followed by three zero bytes.
  for (const Case& c : cases) device_->expect(kFilter, c.request).answer(Bytes{c.request[0], 0, 0, 0});
  // lastText() is streamed only on failure, so a nonzero result shows the library's message next
  // to the case name.
  for (const Case& c : cases) EXPECT_EQ(c.call(port_), 0u) << c.name << ": " << lastText();
}

TEST_F(PacketFilterRoad, RefusalsSendNothingAndSayWhy) {
  const Refusal cases[] = {
      {"set flags 0x800",
       [](uint32_t p) {
         // 0x800 is the first bit above the eleven that 0x7FF covers.
         const auto f = filter(0x800, 0);
         return Qor_Ethernet_PktFilter_Set(p, &f);
       },
       kUnknownFlag, ""},
      {"set reserved",
       [](uint32_t p) {
         auto f = filter(0, 0);
         // The flags stay 0, so only the reserved byte can cause this refusal.
         f.reserved = 1;
         return Qor_Ethernet_PktFilter_Set(p, &f);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"set instance 10",
       [](uint32_t p) {
         // Instance 9 is accepted above, and 10 is the first value refused.
         const auto f = filter(0, 10);
         return Qor_Ethernet_PktFilter_Set(p, &f);
       },
       kInvalidParameter, "FilterInstanceId have to be lower then 10"},
      {"reset flags 4",
       [](uint32_t p) {
         // Flags 3 are accepted above, and bit 2 is not.
         const Qor_Ethernet_PktFilterReset_t reset{4, 0, 0, 0};
         return Qor_Ethernet_PktFilter_Reset(p, &reset);
       },
       kUnknownFlag, ""},
      {"reset reserved",
       [](uint32_t p) {
         // 0x100 is zero in its low byte, so the check has to look at the higher bytes too.
         const Qor_Ethernet_PktFilterReset_t reset{0, 0, 0, 0x100};
         return Qor_Ethernet_PktFilter_Reset(p, &reset);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"reset instance 10",
       [](uint32_t p) {
         const Qor_Ethernet_PktFilterReset_t reset{0, 10, 0, 0};
         return Qor_Ethernet_PktFilter_Reset(p, &reset);
       },
       kInvalidParameter, "FilterInstanceId have to be lower then 10"},
      {"no filter", [](uint32_t p) { return Qor_Ethernet_PktFilter_Set(p, nullptr); }, kInvalidParameter,
       "'filter' is NULL"},
  };
  expectRefusals(port_, cases);
}

}  // namespace
}  // namespace qor::test
