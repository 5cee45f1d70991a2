/*
 * Checks the shared helpers of the core library against expectations written out in this file
 * rather than read from the library's own tables. The host-interface tests compare every lookup,
 * such as description, folded type, controllers, size group, library, LVDS, daemon and flasher
 * facts, with fixed rows and with ModelSet range lists, walking each type below
 * QOR_HOST_INTERFACE_TYPE_COUNT. The remaining tests cover code translation, the fraction
 * approximation, time and text helpers, file sizes, events, critical sections and thread start. No
 * test depends on another's state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <thread>

#include "qor_helpers.h"
#include "qor_shared/host_types.hpp"
#include "qor_test/file_faults.hpp"

namespace {

// One expected row per host type: the type, its description text, the type it folds to, its
// communication type, its maximum controller count and its size-group name.
struct HostTypeRow {
  uint32_t type;
  const char* description;
  uint32_t folded;
  uint32_t communication;
  uint8_t controllers;
  const char* sizeGroup;
};

// Rows transcribed independently of the table, one or more per size group and per folding rule.
const HostTypeRow kHostTypeRows[] = {
    {0, "PCI7120", 0, 2, 4, "S1"},        {1, "PXI7120", 1, 1, 4, "S1"},          {4, "PCI7140", 4, 2, 1, "S2"},
    {12, "USB7140", 12, 3, 1, "S2"},      {7, "PXI7150", 7, 1, 3, "S3"},          {10, "USB zenoCAN", 11, 3, 4, "S3"},
    {13, "USB zenoLIN", 14, 3, 3, "S3"},  {15, "USB zenoCRX", 16, 3, 1, "S3"},    {18, "Ethernet", 18, 4, 1, "S4"},
    {19, "DOZ8340", 19, 3, 1, "S5"},      {21, "PXI7170", 21, 1, 2, "S6"},        {31, "zenoCAN94Plus", 23, 3, 1, "S4"},
    {33, "USB8200", 33, 3, 1, "S7"},      {34, "PXI9400", 22, 1, 1, "S4"},        {41, "zenoMOST9430", 40, 3, 1, "S4"},
    {44, "zenoCAN9420", 23, 3, 1, "S4"},  {45, "zenoLIN9440", 25, 3, 1, "S4"},    {46, "zenoCRX9450", 30, 3, 1, "S4"},
    {47, "zenoFLEX9460", 27, 3, 1, "S4"}, {53, "Apix2Devkit Tx", 53, 6, 1, "S8"}, {55, "zenoCON8350", 55, 3, 1, "S9"},
    {76, "ETH8200", 76, 4, 1, "S6"},      {78, "QorPCIE9510", 78, 7, 1, "S9"},    {86, "QorPXIE9520", 86, 8, 1, "S9"},
};

// Each row drives every per-type lookup, and SCOPED_TRACE tags any failure with the row's type.
TEST(HostTypeTable, RowsMatchTheModels) {
  for (const HostTypeRow& row : kHostTypeRows) {
    SCOPED_TRACE(row.type);
    EXPECT_STREQ(Qor_Internal_GetHostInterfaceTypeDescription(row.type), row.description);
    EXPECT_EQ(Qor_Internal_GetInternalHostInterfaceType(row.type), row.folded);
    Qor_InterfaceInfo_t info{};
    info.hostInterfaceType = row.type;
    EXPECT_EQ(Qor_Internal_GetHostCommunicationType(&info), row.communication);
    // Preset to 99, which no row expects, so a call that succeeds without writing the count fails
    // the next check.
    uint8_t controllers = 99;
    EXPECT_EQ(Qor_Internal_GetMaxNumberOfControllers(row.type, &controllers), 0u);
    EXPECT_EQ(controllers, row.controllers);
    // Asserting here guards the dereference of the optional on the next line, but it also ends the
    // whole test at the first row without a size group.
    ASSERT_TRUE(qor::sizeGroupOf(row.type).has_value());
    EXPECT_STREQ(qor::sizeGroupOf(row.type)->name, row.sizeGroup);
    EXPECT_EQ(Qor_Internal_CheckHostInterfaceType(row.type), 0u);
  }
}

// Types past the table: 87 and 88 sit just beyond it, and 0xFFFFFFFF is the largest value the
// lookups can be given.
TEST(HostTypeTable, TypesBeyondTheTable) {
  for (uint32_t type : {87u, 88u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    EXPECT_STREQ(Qor_Internal_GetHostInterfaceTypeDescription(type), "unknown device");
    EXPECT_EQ(Qor_Internal_GetInternalHostInterfaceType(type), type);
    EXPECT_EQ(Qor_Internal_CheckHostInterfaceType(type), 0x2000206u);
    uint8_t controllers = 99;
    // The return code is not checked here; only that the count is written as 0 rather than left at
    // 99.
    Qor_Internal_GetMaxNumberOfControllers(type, &controllers);
    EXPECT_EQ(controllers, 0);
    Qor_InterfaceInfo_t info{};
    info.hostInterfaceType = type;
    EXPECT_EQ(Qor_Internal_GetHostCommunicationType(&info), 0u);
    EXPECT_FALSE(qor::sizeGroupOf(type).has_value());
  }
}

// Folding keeps a type unless it is a listed variant: 44 must give 23 and 23 must give 23, while
// 12 gives 12. Two variants (31 and 44) share the target 23.
TEST(HostTypeTable, OnlyTheListedVariantsFold) {
  const std::pair<uint32_t, uint32_t> folds[] = {{10, 11}, {13, 14}, {15, 16}, {31, 23}, {44, 23},
                                                 {34, 22}, {41, 40}, {45, 25}, {46, 30}, {47, 27}};
  for (uint32_t type = 0; type < QOR_HOST_INTERFACE_TYPE_COUNT; ++type) {
    uint32_t expected = type;
    // The 'from' values are distinct, so at most one pair changes the expected value.
    for (auto [from, to] : folds) {
      if (from == type) expected = to;
    }
    EXPECT_EQ(Qor_Internal_GetInternalHostInterfaceType(type), expected) << type;
  }
}

// Default is 1, then the model families override it: type 13 expects 3, 20 expects 2, 11 expects 4
// and 12 stays at 1. The family sets are disjoint, so the order of the ifs does not matter.
TEST(HostTypeTable, ControllerCountsFollowTheModelFamilies) {
  for (uint32_t type = 0; type < QOR_HOST_INTERFACE_TYPE_COUNT; ++type) {
    uint8_t expected = 1;
    if (type <= 3 || type == 10 || type == 11) expected = 4;
    if (type == 6 || type == 7 || type == 13 || type == 14) expected = 3;
    if (type == 20 || type == 21) expected = 2;
    // Preset to 0, which no type expects, so a call that leaves it unwritten fails.
    uint8_t count = 0;
    Qor_Internal_GetMaxNumberOfControllers(type, &count);
    EXPECT_EQ(count, expected) << type;
  }
}

// Pairs of firmware code and API type: code 5 gives type 1 while code 1 gives 87, a type the
// previous test treats as past the table, so the codes are not the types themselves. Codes 9 and
// 29 both give 14.
TEST(HostTypeTable, FirmwareDeviceCodes) {
  const std::pair<uint32_t, uint32_t> cases[] = {{5, 1},   {9, 14},  {29, 14}, {21, 3},   {44, 31},        {34, 34},
                                                 {60, 55}, {76, 76}, {83, 86}, {81, 84},  {0, 87},         {1, 87},
                                                 {2, 87},  {30, 87}, {45, 87}, {59, 87},  {69, 87},        {70, 87},
                                                 {72, 87}, {84, 87}, {85, 87}, {255, 87}, {0xFFFFFFFF, 87}};
  for (auto [code, type] : cases) {
    EXPECT_EQ(Qor_Internal_TranslateHostInterfaceType_Fw2Api(code), type) << code;
  }
}

// The models of each library column, transcribed as ranges independently of the table.
struct ModelSet {
  // Inclusive pairs of first and last type; {22, 27} admits both 22 and 27.
  std::initializer_list<std::pair<uint32_t, uint32_t>> ranges;
  // Linear scan over the ranges; an empty set admits nothing.
  bool has(uint32_t type) const {
    for (auto [first, last] : ranges) {
      if (type >= first && type <= last) return true;
    }
    return false;
  }
};

// Each column's expected value is the first set in its ternary chain that holds the type, else the
// column's default. The sets of one column do not overlap, but a type may appear in several
// columns.
TEST(HostTypeTable, LibraryColumnsFollowTheModelFamilies) {
  const ModelSet first22{{{22, 27}, {29, 32}, {34, 34}, {38, 38}, {40, 41}, {44, 51}, {74, 74}, {78, 86}}};
  const ModelSet first21{{{58, 63}, {75, 77}}};
  const ModelSet lvdsWithoutFirmware{{{19, 19}, {42, 43}, {53, 54}, {56, 57}}};
  const ModelSet ioWithoutFirmware{{{36, 37}, {64, 71}}};
  const ModelSet resistorsWithoutFirmware{{{33, 33}, {73, 73}}};
  const ModelSet usbWithSettings{
      {{23, 23}, {25, 25}, {27, 27}, {30, 31}, {40, 41}, {44, 47}, {55, 55}, {74, 74}, {80, 80}, {83, 84}}};
  const ModelSet usbAsListed{
      {{10, 17}, {19, 19}, {28, 28}, {33, 33}, {36, 37}, {39, 39}, {42, 43}, {52, 52}, {69, 71}}};
  const ModelSet relayController1{{{6, 7}, {13, 14}, {36, 37}, {64, 71}}};
  const ModelSet relayInterface9{{{8, 9}, {15, 17}, {28, 28}, {52, 52}}};
  const ModelSet relayInterface21{
      {{22, 27}, {29, 32}, {34, 34}, {44, 51}, {59, 63}, {72, 72}, {75, 75}, {77, 77}, {85, 86}}};
  const ModelSet mostFiltered{{{38, 38}, {40, 41}}};
  const ModelSet probesLvds{{{55, 55}, {78, 78}, {80, 81}}};
  const ModelSet addressed{{{18, 18}, {32, 32}, {58, 63}, {75, 77}}};
  for (uint32_t type = 0; type < QOR_HOST_INTERFACE_TYPE_COUNT; ++type) {
    SCOPED_TRACE(type);
    const qor::HostType* host = qor::findHostType(type);
    // Every type below the count must have an entry; the first missing one ends the test.
    ASSERT_NE(host, nullptr);
    const qor::LibraryFacts& library = host->library;
    // Example: 25 gives 22, 60 gives 21, 72 gives 20 and 5 gives 1.
    EXPECT_EQ(library.firstInterfaceNumber, first22.has(type) ? 22 : first21.has(type) ? 21 : type == 72 ? 20 : 1);
    const uint32_t withoutFirmware = lvdsWithoutFirmware.has(type)        ? QOR_INTERFACE_LVDS
                                     : ioWithoutFirmware.has(type)        ? QOR_INTERFACE_IO
                                     : resistorsWithoutFirmware.has(type) ? QOR_INTERFACE_RESISTORS
                                                                          : 0;
    EXPECT_EQ(library.interfaceTypeWithoutFirmware, withoutFirmware);
    // Example: 40 gives WithNetworkSettings, 19 gives AsListed and 5 gives Skipped.
    EXPECT_EQ(library.usbListing, usbWithSettings.has(type) ? qor::UsbListing::WithNetworkSettings
                                  : usbAsListed.has(type)   ? qor::UsbListing::AsListed
                                                            : qor::UsbListing::Skipped);
    EXPECT_EQ(library.relay, relayController1.has(type)   ? qor::RelayAt::Controller1
                             : relayInterface9.has(type)  ? qor::RelayAt::Interface9
                             : relayInterface21.has(type) ? qor::RelayAt::Interface21
                                                          : qor::RelayAt::Nowhere);
    // Only type 12 takes the monitor from the daemon; 38, 40 and 41 filter it.
    EXPECT_EQ(library.mostMonitor, type == 12               ? qor::MostMonitor::FromDaemon
                                   : mostFiltered.has(type) ? qor::MostMonitor::Filtered
                                                            : qor::MostMonitor::Unsupported);
    // Compared as booleans, so this checks only the second-generation grabber; the LVDS test pins
    // the grabber column in full.
    EXPECT_EQ(host->lvds.grabber == qor::LvdsGrabber::SecondGeneration, probesLvds.has(type));
    EXPECT_EQ(host->daemon.identity == qor::DeviceIdentity::Address, addressed.has(type));
  }
}

// The LVDS models with what the LVDS library makes of each, transcribed independently of the table.
TEST(HostTypeTable, LvdsColumnsFollowTheModels) {
  // Example: 55 is one channel, second-generation grabber, frame generator, deserializer vector
  // and deprecated configuration, and so grabs and generates. 39 is a generator with no grabber,
  // so it only generates. 42 has four channels as a multiplexer.
  const ModelSet oneChannel{{{19, 19}, {39, 39}, {53, 55}, {78, 78}, {80, 81}, {84, 84}}};
  const ModelSet fourChannels{{{42, 43}, {56, 57}}};
  const ModelSet secondGeneration{{{55, 55}, {78, 78}, {80, 81}}};
  const ModelSet generators{{{39, 39}, {55, 55}}};
  const ModelSet multiplexers{{{42, 42}, {56, 56}}};
  const ModelSet splitters{{{43, 43}, {57, 57}}};
  const ModelSet deprecatedConfiguration{{{55, 55}, {78, 78}}};
  for (uint32_t type = 0; type < QOR_HOST_INTERFACE_TYPE_COUNT; ++type) {
    SCOPED_TRACE(type);
    const qor::LvdsFacts& lvds = qor::findHostType(type)->lvds;
    EXPECT_EQ(lvds.channels, oneChannel.has(type) ? 1 : fourChannels.has(type) ? 4 : 0);
    EXPECT_EQ(lvds.grabber, type == 19                   ? qor::LvdsGrabber::FirstGeneration
                            : secondGeneration.has(type) ? qor::LvdsGrabber::SecondGeneration
                                                         : qor::LvdsGrabber::None);
    EXPECT_EQ(lvds.role, generators.has(type)     ? qor::LvdsRole::FrameGenerator
                         : multiplexers.has(type) ? qor::LvdsRole::Multiplexer
                         : splitters.has(type)    ? qor::LvdsRole::Splitter
                         : type == 53             ? qor::LvdsRole::ApixTransmitter
                         : type == 54             ? qor::LvdsRole::ApixReceiver
                                                  : qor::LvdsRole::None);
    EXPECT_EQ(lvds.deserializerVector, type == 55);
    EXPECT_EQ(lvds.deprecatedConfiguration, deprecatedConfiguration.has(type));
    // Only 55 lies in both the second-generation and the generator sets, so only it must report
    // grabbing and generating.
    EXPECT_EQ(lvds.grabsAndGenerates(), type == 55);
    EXPECT_EQ(lvds.generatesOnly(), type == 39);
  }
}

// The models the daemon serves behind a USB-over-Ethernet adapter, transcribed independently of the table: the FPGA
// models, which look up their design files, and one that has none.
TEST(HostTypeTable, UsbOverEthernetServesTheFpgaModels) {
  // 33, 36, 37, 69 and 70 are served with a design file, 71 without one, and every other type not
  // at all.
  const ModelSet withDesignFile{{{33, 33}, {36, 37}, {69, 70}}};
  for (uint32_t type = 0; type < QOR_HOST_INTERFACE_TYPE_COUNT; ++type) {
    EXPECT_EQ(qor::findHostType(type)->daemon.behindAdapter, withDesignFile.has(type)
                                                                 ? qor::BehindAdapter::WithDesignFile
                                                             : type == 71 ? qor::BehindAdapter::WithoutDesignFile
                                                                          : qor::BehindAdapter::NotServed)
        << type;
  }
}

TEST(HostTypeTable, ResistorDecades) {
  // Two decades for 33, 73 and 76 and none elsewhere; 33 and 73 are also resistor types without
  // firmware, while 76 is not.
  const ModelSet twoDecades{{{33, 33}, {73, 73}, {76, 76}}};
  for (uint32_t type = 0; type < QOR_HOST_INTERFACE_TYPE_COUNT; ++type) {
    EXPECT_EQ(qor::findHostType(type)->resistorDecades, twoDecades.has(type) ? 2 : 0) << type;
  }
}

// The flasher's refusals and its two single models; its kinds, model words, extensions and loader variants are pinned
// row by row by the flasher's own model-table test.
TEST(HostTypeTable, FlasherColumnsFollowTheModels) {
  // Refusal kinds are compared as booleans, so each type checks only whether it is refused and
  // why; other kinds are left to the flasher's own test.
  const ModelSet unsupported{{{33, 33}, {36, 37}, {42, 43}, {53, 54}, {69, 71}, {73, 73}}};
  for (uint32_t type = 0; type < QOR_HOST_INTERFACE_TYPE_COUNT; ++type) {
    SCOPED_TRACE(type);
    const qor::FlasherFacts& flasher = qor::findHostType(type)->flasher;
    EXPECT_EQ(flasher.kind == qor::FlashKind::RefusedAsUnknown, type == 18);
    EXPECT_EQ(flasher.kind == qor::FlashKind::RefusedAsUnsupported, unsupported.has(type));
    EXPECT_EQ(flasher.fpgaFromFile, type == 19);
    EXPECT_EQ(flasher.slowReset, type == 39);
  }
}

TEST(InterfaceTypes, FirmwareCodesAndChecks) {
  // Codes with no API type give 0: code 24 gives 14 while code 14 gives 0, and 1000 gives 0.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {1, 1},   {2, 4},   {3, 5},   {4, 6},   {12, 3}, {13, 9}, {15, 7}, {17, 2}, {18, 8}, {20, 12}, {21, 10},
      {22, 11}, {23, 15}, {24, 14}, {25, 16}, {0, 0},  {5, 0},  {14, 0}, {16, 0}, {19, 0}, {26, 0},  {1000, 0}};
  for (auto [code, type] : cases) {
    EXPECT_EQ(Qor_Internal_TranslateInterfaceType_Fw2Api(code), type) << code;
  }
  // The two checks on each side test the ends of the accepted range 1 to 16.
  EXPECT_EQ(Qor_Internal_CheckInterfaceType(0), 0x2000206u);
  EXPECT_EQ(Qor_Internal_CheckInterfaceType(1), 0u);
  EXPECT_EQ(Qor_Internal_CheckInterfaceType(16), 0u);
  EXPECT_EQ(Qor_Internal_CheckInterfaceType(17), 0x2000206u);
}

TEST(HostCommunicationType, DescriptorFlagsOverrideTheTable) {
  // Zero-initialised, so only the type and the flags set below affect the result.
  Qor_InterfaceInfo_t info{};
  info.hostInterfaceType = 22;  // PXI in the table
  info.flags = QOR_INTERFACE_FLAG_ETHERNET;
  // With the Ethernet flag the table's PXI value (1) gives way to 4, and adding USB-over-Ethernet
  // gives 5.
  EXPECT_EQ(Qor_Internal_GetHostCommunicationType(&info), 4u);
  info.flags = QOR_INTERFACE_FLAG_ETHERNET | QOR_INTERFACE_FLAG_USB_OVER_ETHERNET;
  EXPECT_EQ(Qor_Internal_GetHostCommunicationType(&info), 5u);
  info.flags = QOR_INTERFACE_FLAG_USB_OVER_ETHERNET;  // without the Ethernet bit the table decides
  EXPECT_EQ(Qor_Internal_GetHostCommunicationType(&info), 1u);
}

struct FractionCase {
  // An input and the numerator and denominator expected for it.
  double value;
  uint32_t numerator;
  uint32_t denominator;
};

// Values the approximation cannot represent, such as 1e-6, 5e9, zero, NaN, both infinities and
// -1e300, all give 0/1. 4294967295.0 is exact at the top of uint32_t. -0.5 gives numerator
// 0xFFFFFFFF over 2, the two's-complement bit pattern of -1. Pi gives 355/113.
TEST(Decimal2Fraction, Approximations) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const FractionCase cases[] = {
      {0.5, 1, 2},
      {3.0, 3, 1},
      {0.000001, 0, 1},
      {5e9, 0, 1},
      {0.25, 1, 4},
      {2.5, 5, 2},
      {1.0 / 3, 1, 3},
      {0.1, 1, 10},
      {3.14159265358979, 355, 113},
      {0.0, 0, 1},
      {nan, 0, 1},
      {inf, 0, 1},
      {-inf, 0, 1},
      {-0.5, 0xFFFFFFFFu, 2},
      {-1e300, 0, 1},
      {4294967295.0, 4294967295u, 1},
  };
  for (const FractionCase& c : cases) {
    // Both outputs are preset to 7, which no case expects, so each case proves both are written.
    uint32_t numerator = 7, denominator = 7;
    Qor_Internal_Math_Float64_Decimal2Fraction(&numerator, &denominator, c.value);
    EXPECT_EQ(numerator, c.numerator) << c.value;
    EXPECT_EQ(denominator, c.denominator) << c.value;
  }
}

// Negative inputs round the seconds down so the nanoseconds stay in 0 to 999,999,999: -1 ns gives
// -1 s plus 999,999,999 ns, and -1.5e9 ns gives -2 s plus 500,000,000 ns.
TEST(TimeHelpers, NanosecondsToTimespec) {
  const struct {
    int64_t ns;
    time_t seconds;
    long nanoseconds;
  } cases[] = {{0, 0, 0},
               {-1, -1, 999999999},
               {1500000000, 1, 500000000},
               {-1500000000, -2, 500000000},
               {999999999, 0, 999999999}};
  for (const auto& c : cases) {
    timespec t = ns_to_timespec(c.ns);
    EXPECT_EQ(t.tv_sec, c.seconds) << c.ns;
    EXPECT_EQ(t.tv_nsec, c.nanoseconds) << c.ns;
  }
}

// The counter is read as milliseconds in a double. A 20 ms sleep must show at least 19, leaving 1
// ms for rounding, and under 1000 as a bound for a slow host.
TEST(TimeHelpers, TickCountIsMonotonicMilliseconds) {
  double before = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  double elapsed = GetTickCount() - before;
  EXPECT_GE(elapsed, 19.0);
  EXPECT_LT(elapsed, 1000.0);
}

// Only a regular file has a size to give, measured without waiting: a FIFO kept the helper waiting for ever, and a
// file of 4 GiB or more was given as its low 32 bits.
TEST(TextHelpers, FileSizeIsARegularFilesBelowFourGiBOnly) {
  // Files that must be refused, built for the 4 GiB size passed in; each refusal must return
  // 0x2000108 and leave the size at its preset 77.
  const qor::test::UntakeableFiles untakeable(uint64_t{1} << 32);
  for (const qor::test::UntakeableFile& file : untakeable.all()) {
    uint32_t size = 77;
    // The call runs inside returnsAtAll, labelled with the file's description, so a call that
    // blocks is reported for that file.
    EXPECT_EQ(qor::test::returnsAtAll(file.what, [&] { return Qor_Internal_GetFileSize(file.path.c_str(), &size); }),
              0x2000108u)
        << file.what;
    EXPECT_EQ(size, 77u) << file.what;
  }
  const qor::test::TemporaryDirectory directory;
  ASSERT_TRUE(qor::test::writeFile(directory.file("five"), "12345"));
  uint32_t size = 0;
  EXPECT_EQ(Qor_Internal_GetFileSize(directory.file("five").c_str(), &size), 0u);
  EXPECT_EQ(size, 5u);
  // A null path gives the same code as a refused file.
  EXPECT_EQ(Qor_Internal_GetFileSize(nullptr, &size), 0x2000108u);
}

TEST(TextHelpers, ItoaAndFileSize) {
  // 21 bytes hold the 20 characters of the most negative int64_t plus the terminator; that value
  // is chosen because its magnitude has no positive int64_t.
  char text[21];
  EXPECT_STREQ(itoa(-9223372036854775807LL - 1, text), "-9223372036854775808");
  EXPECT_STREQ(itoa(42, text), "42");
  uint32_t size = 0;
  EXPECT_EQ(Qor_Internal_GetFileSize("/nonexistent/file", &size), 0x2000108u);
  // /proc/self/exe is the running test binary, so its size must be above zero.
  EXPECT_EQ(Qor_Internal_GetFileSize("/proc/self/exe", &size), 0u);
  EXPECT_GT(size, 0u);
  // Each error description is checked against strerror for the same code.
  EXPECT_STREQ(Qor_Internal_GetWindowsErrorDescription(ENOENT), strerror(ENOENT));
}

TEST(Events, SetWakesAWaiterOnAnotherThread) {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
  // The event holds pointers to the test's condition and mutex, with signalled starting at 0.
  InternalEvent event{&condition, &mutex, 0};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Qor_Internal_SetEvent(&event);
  });
  // The waiter re-checks signalled under the mutex, so a set that comes before the wait, or a
  // spurious wake-up, does not leave it blocked.
  pthread_mutex_lock(&mutex);
  while (!event.signalled) pthread_cond_wait(&condition, &mutex);
  pthread_mutex_unlock(&mutex);
  setter.join();
  Qor_Internal_ResetEvent(&event);
  EXPECT_EQ(event.signalled, 0u);

  // The external event owns its mutex and condition, so the test initialises and destroys them
  // around the set.
  ExternalEvent user{};
  pthread_mutex_init(&user.mutex, nullptr);
  pthread_cond_init(&user.condition, nullptr);
  Qor_External_SetEvent(&user);
  EXPECT_EQ(user.signalled, 1u);
  pthread_cond_destroy(&user.condition);
  pthread_mutex_destroy(&user.mutex);
}

// Entering twice on one thread must not deadlock, which shows the mutex is recursive, while
// another thread's trylock must fail as long as it is held. Each enter is matched by one leave
// before the section is deleted. Bit 0 of flags is set by initialisation and cleared by deletion.
TEST(CriticalSection, IsRecursiveAndInertWhenNotInitialised) {
  Qor_CriticalSection_t section{};
  Qor_EnterCriticalSection(&section);  // not initialised: nothing happens
  Qor_LeaveCriticalSection(&section);
  Qor_InitializeCriticalSection(&section);
  EXPECT_EQ(section.flags & 1u, 1u);
  Qor_EnterCriticalSection(&section);
  Qor_EnterCriticalSection(&section);
  bool otherThreadGotIt = true;
  std::thread other([&] { otherThreadGotIt = pthread_mutex_trylock(&section.mutex) == 0; });
  other.join();
  EXPECT_FALSE(otherThreadGotIt);
  Qor_LeaveCriticalSection(&section);
  Qor_LeaveCriticalSection(&section);
  Qor_DeleteCriticalSection(&section);
  EXPECT_EQ(section.flags & 1u, 0u);
}

TEST(Threads, StartRunsTheRoutine) {
  // Both are static so the capture-free lambda, passed as a plain function pointer, can reach
  // them; kFive's address is the thread's argument.
  static std::atomic<int> ran{0};
  static int kFive = 5;
  pthread_t thread = Qor_Internal_Thread_Start(
      [](void* argument) -> void* {
        ran = *static_cast<int*>(argument);
        return nullptr;
      },
      "test", &kFive);
  // A handle of 0 means the start failed. The join comes before the read, so the routine's write
  // to ran is complete when it is checked.
  ASSERT_NE(thread, 0u);
  pthread_join(thread, nullptr);
  EXPECT_EQ(ran, 5);
}

}  // namespace
