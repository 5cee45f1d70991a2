/*
 * Holds one constant row of facts per host interface type, indexed by the type number, and the C
 * entry points that read it. Each row gathers what the daemon, the library, the LVDS and I/O
 * libraries and the flasher need to know of that type, and points at one of nine shared size
 * groups. Every lookup goes through findHostType, which checks the type against the table's size,
 * so an out-of-range type yields a fallback value instead of a read past the table. Firmware
 * device codes become API types through a linear search of the rows, and firmware interface codes
 * through a 26-entry map.
 */
#include "qor_shared/host_types.hpp"

#include <array>

#include "qor_helpers.h"

namespace qor {
namespace {

// Rows 0 to 3 point at S1. Rows hold pointers to these groups, so changing a group's numbers
// changes every row that names it. S1 and S2 are the only groups with true in the seventh place.
constexpr SizeGroup S1{"S1", 20024, 40000, 0, 1012, 500, true, false};
// Used by rows 4, 5 and 12; its second value is exactly twice its first (2 × 65547 = 131094).
constexpr SizeGroup S2{"S2", 65547, 131094, 0, 4084, 500, true, false};
// S3 serves rows 6 to 11, 13 to 17, 28, 39 and 52. Its first value is its fifth plus 24 (1012 + 24
// = 1036), the same gap that S4, S6 and S9 show.
constexpr SizeGroup S3{"S3", 1036, 2024, 0, 1012, 500, false, false};
// S4 serves row 18, rows 22 to 27, 29 to 32, 34, 38, 40, 41, 44 to 51 and 72. Only S4 and S9 carry
// true in the last place.
constexpr SizeGroup S4{"S4", 4108, 8168, 0, 4084, 2000, false, true};
// Row 19 alone uses S5. Like S7, it has 0 as its second value and 1 as its fourth; S8 has 2 in the
// fourth place and every other group 0.
constexpr SizeGroup S5{"S5", 4194328, 0, 1, 4194316, 2000, false, false};
// S6 serves rows 20, 21, 35, 58 to 63 and 75 to 77. It differs from S4 only in the sixth value
// (500 against 2000) and in the last flag.
constexpr SizeGroup S6{"S6", 4108, 8168, 0, 4084, 500, false, false};
// S7 serves rows 33, 36, 37, 42, 43, 56, 57, 64 to 71 and 73. Its first value is its fifth plus 12
// (1024 + 12 = 1036), the same gap that S5 shows (4194316 + 12 = 4194328).
constexpr SizeGroup S7{"S7", 1036, 0, 1, 1024, 500, false, false};
// Rows 53 and 54 alone use S8; its first value is its fifth plus 17 (4096 + 17 = 4113).
constexpr SizeGroup S8{"S8", 4113, 8192, 2, 4096, 500, false, false};
// S9 serves rows 55, 74 and 78 to 86. Its fifth value equals QOR_RESPONSE_CAPACITY (32756), and
// its first exceeds that by 24.
constexpr SizeGroup S9{"S9", 32780, 65512, 0, 32756, 2000, false, true};

// Short names for the daemon's columns.
constexpr DevicePath kNoPath = DevicePath::None;
// kUsb appears on exactly the rows whose communication type is 3 and on no other row. The daemon's
// response buffer size is written per row rather than taken from the size group: row 52 uses S3
// but gives 4108.
constexpr DevicePath kUsb = DevicePath::Usb;
// k94xx always goes with kList94xx, on rows 22, 24, 26, 29, 34, 38, 48 to 51 and 72, all of them
// of communication type 1 or 2.
constexpr DevicePath k94xx = DevicePath::Cards94xx;
// k95xx always goes with kList95xx, on rows 78, 79, 81, 82, 85 and 86, which are the only rows of
// communication type 7 or 8.
constexpr DevicePath k95xx = DevicePath::Cards95xx;
// kListUnknown marks rows 35, 53, 54 and 73. kListEmpty marks rows 0 to 9, 20, 21, 56, 57 and 64
// to 68.
constexpr DriverInfoSource kListUnknown = DriverInfoSource::Unknown;
constexpr DriverInfoSource kListEmpty = DriverInfoSource::Empty;
constexpr DriverInfoSource kListUsb = DriverInfoSource::Usb;
// kListEthernet is set on rows 18, 58 to 63 and 75 to 77. Row 32 is the only kListUsbOverEthernet
// row. The 0x17 request lengths in qor_protocol.h differ for these two kinds: 276 bytes with
// adapter data for type 18, and 20 with the adapter address for type 32.
constexpr DriverInfoSource kListEthernet = DriverInfoSource::Ethernet;
constexpr DriverInfoSource kListUsbOverEthernet = DriverInfoSource::UsbOverEthernet;
constexpr DriverInfoSource kList94xx = DriverInfoSource::Cards94xx;
constexpr DriverInfoSource kList95xx = DriverInfoSource::Cards95xx;
// kPolling is set on rows 0 to 9, 20, 21 and 35, all of communication type 1 or 2. kNoThread is
// set on rows 19, 33, 36, 37, 42, 43, 53, 54, 56, 57, 64 to 71 and 73. Every other row has
// kBlocking.
constexpr HardwareThreadKind kNoThread = HardwareThreadKind::None;
constexpr HardwareThreadKind kPolling = HardwareThreadKind::Polling;
constexpr HardwareThreadKind kBlocking = HardwareThreadKind::Blocking;
// kDeviceAndController is on rows 0 to 3, 6, 7, 10, 11, 13, 14, 20, 21 and 35: each row with more
// than one controller, plus row 35. kAddress is on the eleven rows of communication type 4. The
// remaining rows use kAddressOrDevice.
constexpr DeviceIdentity kDeviceAndController = DeviceIdentity::DeviceAndController;
constexpr DeviceIdentity kAddress = DeviceIdentity::Address;
constexpr DeviceIdentity kAddressOrDevice = DeviceIdentity::AddressOrDevice;
// Only rows 33, 36, 37, 69 and 70 have kAdapterFpga, and only row 71 has kAdapterPlain; all six
// are USB rows, and every other row is kAdapterNo.
constexpr BehindAdapter kAdapterNo = BehindAdapter::NotServed;
constexpr BehindAdapter kAdapterFpga = BehindAdapter::WithDesignFile;
constexpr BehindAdapter kAdapterPlain = BehindAdapter::WithoutDesignFile;

// Short names for the library's columns.
constexpr uint8_t kFw = 0;
// kFw is 0, the value the firmware rows carry. kLvds is set on rows 19, 42, 43, 53, 54, 56 and 57.
// Each of these rows, like every kIo and kRes row, has kCountNo in all five I/O counts.
constexpr uint8_t kLvds = QOR_INTERFACE_LVDS;
// The kIo rows 36, 37 and 64 to 71 are exactly the rows with a non-zero fixed relay count, from 16
// to 128.
constexpr uint8_t kIo = QOR_INTERFACE_IO;
// kRes is on rows 33 and 73. These two, together with row 76, are the only rows with two resistor
// decades.
constexpr uint8_t kRes = QOR_INTERFACE_RESISTORS;
// kUsbNo is on every non-USB row. kUsbNet is on the USB rows whose first interface number is 22,
// and on row 55. kUsbAsIs is on the remaining USB rows.
constexpr UsbListing kUsbNo = UsbListing::Skipped;
constexpr UsbListing kUsbAsIs = UsbListing::AsListed;
constexpr UsbListing kUsbNet = UsbListing::WithNetworkSettings;
// kRelayC1 is set on rows 6, 7, 13, 14, 36, 37 and 64 to 71. kRelayI9 is set on rows 8, 9, 15 to
// 17, 28 and 52. kRelayI21 is set only on rows whose first interface number is 20 to 22, though
// several such rows use kRelayNo.
constexpr RelayAt kRelayNo = RelayAt::Nowhere;
constexpr RelayAt kRelayC1 = RelayAt::Controller1;
constexpr RelayAt kRelayI9 = RelayAt::Interface9;
constexpr RelayAt kRelayI21 = RelayAt::Interface21;
// kMostDaemon is set on row 12 only, and kMostFilter on rows 38, 40 and 41; every other row is
// kMostNo.
constexpr MostMonitor kMostNo = MostMonitor::Unsupported;
constexpr MostMonitor kMostDaemon = MostMonitor::FromDaemon;
constexpr MostMonitor kMostFilter = MostMonitor::Filtered;
// kPullUpC is on rows 6, 7, 13 and 14, and kPullUpI on rows 8, 9, 15, 16 and 28. kPullUp2 is on
// row 17 only. kPullUpProp covers the rows whose first interface number is 20 or 22, plus rows 35
// and 52, so row 52 pairs kRelayI9 with kPullUpProp.
constexpr LinPullUp kPullUpNo = LinPullUp::Unsupported;
constexpr LinPullUp kPullUpC = LinPullUp::RelayByController;
constexpr LinPullUp kPullUpI = LinPullUp::RelayByInterface;
constexpr LinPullUp kPullUp2 = LinPullUp::Relay2;
constexpr LinPullUp kPullUpProp = LinPullUp::NodeProperty;

// Short names for the LVDS library's columns.
constexpr LvdsFacts kLvdsNo{};
// kLvdsNo is a default-constructed LvdsFacts, used by every row without LVDS facts. Rows that have
// facts list 1 or 4 channels; only rows 42, 43, 56 and 57 list 4.
constexpr LvdsGrabber kGrabNo = LvdsGrabber::None;
// kGrab1 is on row 19 alone. kGrab2 is on rows 55, 78, 80 and 81.
constexpr LvdsGrabber kGrab1 = LvdsGrabber::FirstGeneration;
constexpr LvdsGrabber kGrab2 = LvdsGrabber::SecondGeneration;
constexpr LvdsRole kRoleNo = LvdsRole::None;
// Roles are assigned as follows: kGenerator on rows 39 and 55, kMultiplexer on rows 42 and 56,
// kSplitter on rows 43 and 57, kApixTx on row 53 and kApixRx on row 54.
constexpr LvdsRole kGenerator = LvdsRole::FrameGenerator;
constexpr LvdsRole kMultiplexer = LvdsRole::Multiplexer;
constexpr LvdsRole kSplitter = LvdsRole::Splitter;
constexpr LvdsRole kApixTx = LvdsRole::ApixTransmitter;
constexpr LvdsRole kApixRx = LvdsRole::ApixReceiver;
// kVector is set on row 55 only, and kDeprecated on rows 55 and 78.
constexpr bool kVector = true;
constexpr bool kNoVector = false;
constexpr bool kDeprecated = true;
constexpr bool kNoDeprecated = false;

// Short names for the I/O library's columns.
constexpr IoCount kCountFw = IoCount::Firmware;
// kCountTrx is used only in the first two columns, analog inputs and outputs, and exactly on the
// rows whose first interface number is 20 or 22. All other rows have kCountNo for analog outputs.
constexpr IoCount kCountTrx = IoCount::Transceivers;
// Among rows with first interface 21, row 58 counts only digital inputs from the firmware. Rows 59
// to 63, 75 and 77 add relays. Row 76 has digital outputs and relays but no digital inputs. Row 55
// counts analog inputs from the firmware but has kCountNo for relays.
constexpr IoCount kCountNo = IoCount::None;

// Short names for the flasher's columns.
constexpr FlashKind kHex = FlashKind::FirmwareDownload;
// kFpga rows are 19, 56, 57 and 64 to 68, each with loader variant 0; only row 19 loads its FPGA
// image from a file, with ".dld" where the others use ".bin". The kHex rows use loader variant 1
// on rows 0 to 3, 6, 7, 10, 11, 13 and 14, variant 2 on rows 8, 9, 15, 16 and 28, and variant 3 on
// rows 4, 5, 12, 17, 20, 21, 35, 39 and 52.
constexpr FlashKind kFpga = FlashKind::FpgaReconfiguration;
constexpr bool kFpgaFile = true;
constexpr bool kNoFpgaFile = false;
// kSlowReset is set on row 39 only; every other row with its own flasher entry uses kPromptReset.
constexpr bool kSlowReset = true;
constexpr bool kPromptReset = false;
constexpr bool kRestartsItself = true;
// kPackage carries no model word, extension or loader variant, and leaves its last field at the
// default. Its users are the rows whose first interface number is 20 or 22, plus row 55.
constexpr FlasherFacts kPackage{FlashKind::UpdatePackage, nullptr, nullptr, 0, kNoFpgaFile, kPromptReset};
// The nine rows whose first interface number is 21 (58 to 63 and 75 to 77) use this entry; it
// differs from kPackage only in its last field.
constexpr FlasherFacts kSelfRestartingPackage{FlashKind::UpdatePackage, nullptr, nullptr, 0, kNoFpgaFile, kPromptReset,
                                              kRestartsItself};
// Only row 18 uses kFlashUnknown. kFlashUnsupported is used by rows 33, 36, 37, 42, 43, 53, 54, 69
// to 71 and 73.
constexpr FlasherFacts kFlashUnknown{FlashKind::RefusedAsUnknown, nullptr, nullptr, 0, kNoFpgaFile, kPromptReset};
constexpr FlasherFacts kFlashUnsupported{
    FlashKind::RefusedAsUnsupported, nullptr, nullptr, 0, kNoFpgaFile, kPromptReset};

// Columns: description, folded type, communication type, controllers, size group, firmware device codes, the
// daemon's {response buffer size, access path, driver-information source, hardware thread, device identity, service
// behind a USB-over-Ethernet adapter}, the library's {first interface number, interface type without firmware, USB
// listing, relay port, MOST monitor, LIN pull-up}, the LVDS library's {channels, frame grabber, role, deserializer
// vector, deprecated configuration}, the I/O library's {analog inputs, analog outputs, digital inputs, digital
// outputs, relays, fixed relays}, the resistor decades, and the flasher's {kind, model word, extension, loader variant,
// FPGA from a file, slow reset, restarts by itself after a package}.
constexpr std::array<HostType, QOR_HOST_INTERFACE_TYPE_COUNT> kHostTypes = {{
    /*  0 */ {"PCI7120",
              0,
              2,
              4,
              &S1,
              {},
              {1036, kNoPath, kListEmpty, kPolling, kDeviceAndController, kAdapterNo},
              {1, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
              kLvdsNo,
              {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
              0,
              {kHex, "PXI7120", ".hex", 1, kNoFpgaFile, kPromptReset}},
    /*  1 */
    {"PXI7120",
     1,
     1,
     4,
     &S1,
     {5},
     {1036, kNoPath, kListEmpty, kPolling, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7120", ".hex", 1, kNoFpgaFile, kPromptReset}},
    /*  2 */
    {"PCI7130",
     2,
     2,
     4,
     &S1,
     {},
     {1036, kNoPath, kListEmpty, kPolling, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7130", ".hex", 1, kNoFpgaFile, kPromptReset}},
    /*  3 */
    {"PXI7130",
     3,
     1,
     4,
     &S1,
     {21},
     {1036, kNoPath, kListEmpty, kPolling, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7130", ".hex", 1, kNoFpgaFile, kPromptReset}},
    /*  4 */
    {"PCI7140",
     4,
     2,
     1,
     &S2,
     {},
     {4108, kNoPath, kListEmpty, kPolling, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7140", ".hex", 3, kNoFpgaFile, kPromptReset}},
    /*  5 */
    {"PXI7140",
     5,
     1,
     1,
     &S2,
     {26},
     {4108, kNoPath, kListEmpty, kPolling, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7140", ".hex", 3, kNoFpgaFile, kPromptReset}},
    /*  6 */
    {"PCI7150",
     6,
     2,
     3,
     &S3,
     {},
     {1036, kNoPath, kListEmpty, kPolling, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbNo, kRelayC1, kMostNo, kPullUpC},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7150", ".hex", 1, kNoFpgaFile, kPromptReset}},
    /*  7 */
    {"PXI7150",
     7,
     1,
     3,
     &S3,
     {7},
     {1036, kNoPath, kListEmpty, kPolling, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbNo, kRelayC1, kMostNo, kPullUpC},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7150", ".hex", 1, kNoFpgaFile, kPromptReset}},
    /*  8 */
    {"PCI7160",
     8,
     2,
     1,
     &S3,
     {},
     {1036, kNoPath, kListEmpty, kPolling, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbNo, kRelayI9, kMostNo, kPullUpI},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7160", ".hex", 2, kNoFpgaFile, kPromptReset}},
    /*  9 */
    {"PXI7160",
     9,
     1,
     1,
     &S3,
     {8},
     {1036, kNoPath, kListEmpty, kPolling, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbNo, kRelayI9, kMostNo, kPullUpI},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7160", ".hex", 2, kNoFpgaFile, kPromptReset}},
    /* 10 */
    {"USB zenoCAN",
     11,
     3,
     4,
     &S3,
     {},
     {1036, kUsb, kListUsb, kBlocking, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "USB7130", ".hex", 1, kNoFpgaFile, kPromptReset}},
    /* 11 */
    {"USB7130",
     11,
     3,
     4,
     &S3,
     {27},
     {1036, kUsb, kListUsb, kBlocking, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "USB7130", ".hex", 1, kNoFpgaFile, kPromptReset}},
    /* 12 */
    {"USB7140",
     12,
     3,
     1,
     &S2,
     {},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayNo, kMostDaemon, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7140", ".hex", 3, kNoFpgaFile, kPromptReset}},
    /* 13 */
    {"USB zenoLIN",
     14,
     3,
     3,
     &S3,
     {},
     {1036, kUsb, kListUsb, kBlocking, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayC1, kMostNo, kPullUpC},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "USB7150", ".hex", 1, kNoFpgaFile, kPromptReset}},
    /* 14 */
    {"USB7150",
     14,
     3,
     3,
     &S3,
     {9, 29},
     {1036, kUsb, kListUsb, kBlocking, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayC1, kMostNo, kPullUpC},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "USB7150", ".hex", 1, kNoFpgaFile, kPromptReset}},
    /* 15 */
    {"USB zenoCRX",
     16,
     3,
     1,
     &S3,
     {},
     {1036, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayI9, kMostNo, kPullUpI},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "USB7160", ".hex", 2, kNoFpgaFile, kPromptReset}},
    /* 16 */
    {"USB7160",
     16,
     3,
     1,
     &S3,
     {24},
     {1036, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayI9, kMostNo, kPullUpI},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "USB7160", ".hex", 2, kNoFpgaFile, kPromptReset}},
    /* 17 */
    {"kaloCRX",
     17,
     3,
     1,
     &S3,
     {28},
     {1036, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayI9, kMostNo, kPullUp2},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "KaloCRX", ".hex", 3, kNoFpgaFile, kPromptReset}},
    /* 18 */
    {"Ethernet",
     18,
     4,
     1,
     &S4,
     {},
     {4108, kNoPath, kListEthernet, kBlocking, kAddress, kAdapterNo},
     {1, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     kFlashUnknown},
    /* 19 */
    {"DOZ8340",
     19,
     3,
     1,
     &S5,
     {},
     {4194476, kUsb, kListUsb, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kLvds, kUsbAsIs, kRelayNo, kMostNo, kPullUpNo},
     {1, kGrab1, kRoleNo, kNoVector, kNoDeprecated},
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 0},
     0,
     {kFpga, "DOZ8340", ".dld", 0, kFpgaFile, kPromptReset}},
    /* 20 */
    {"PCI7170",
     20,
     2,
     2,
     &S6,
     {},
     {65548, kNoPath, kListEmpty, kPolling, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7170", ".hex", 3, kNoFpgaFile, kPromptReset}},
    /* 21 */
    {"PXI7170",
     21,
     1,
     2,
     &S6,
     {22},
     {65548, kNoPath, kListEmpty, kPolling, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7170", ".hex", 3, kNoFpgaFile, kPromptReset}},
    /* 22 */
    {"PXI9420",
     22,
     1,
     1,
     &S4,
     {35},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 23 */
    {"USB9420",
     23,
     3,
     1,
     &S4,
     {39},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 24 */
    {"PXI9440",
     24,
     1,
     1,
     &S4,
     {36},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 25 */
    {"USB9440",
     25,
     3,
     1,
     &S4,
     {40},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 26 */
    {"PXI9460",
     26,
     1,
     1,
     &S4,
     {38},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 27 */
    {"USB9460",
     27,
     3,
     1,
     &S4,
     {42},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 28 */
    {"zenoCRX7165",
     28,
     3,
     1,
     &S3,
     {},
     {1036, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayI9, kMostNo, kPullUpI},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "USB7160", ".hex", 2, kNoFpgaFile, kPromptReset}},
    /* 29 */
    {"PXI9450",
     29,
     1,
     1,
     &S4,
     {37},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 30 */
    {"USB9450",
     30,
     3,
     1,
     &S4,
     {41},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 31 */
    {"zenoCAN94Plus",
     23,
     3,
     1,
     &S4,
     {44},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 32 */
    {"miroCRX3",
     32,
     4,
     1,
     &S4,
     {43},
     {4108, kNoPath, kListUsbOverEthernet, kBlocking, kAddress, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 33 */
    {"USB8200",
     33,
     3,
     1,
     &S7,
     {},
     {1184, kUsb, kListUsb, kNoThread, kAddressOrDevice, kAdapterFpga},
     {1, kRes, kUsbAsIs, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 0},
     2,
     kFlashUnsupported},
    /* 34 */
    {"PXI9400",
     22,
     1,
     1,
     &S4,
     {34},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 35 */
    {"PXI7155",
     35,
     1,
     1,
     &S6,
     {51},
     {65548, kNoPath, kListUnknown, kPolling, kDeviceAndController, kAdapterNo},
     {1, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "PXI7155", ".hex", 3, kNoFpgaFile, kPromptReset}},
    /* 36 */
    {"USB7350",
     36,
     3,
     1,
     &S7,
     {},
     {1184, kUsb, kListUsb, kNoThread, kAddressOrDevice, kAdapterFpga},
     {1, kIo, kUsbAsIs, kRelayC1, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 32},
     0,
     kFlashUnsupported},
    /* 37 */
    {"USB7320",
     37,
     3,
     1,
     &S7,
     {},
     {1184, kUsb, kListUsb, kNoThread, kAddressOrDevice, kAdapterFpga},
     {1, kIo, kUsbAsIs, kRelayC1, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 16},
     0,
     kFlashUnsupported},
    /* 38 */
    {"PXI9430",
     38,
     1,
     1,
     &S4,
     {50},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayNo, kMostFilter, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 39 */
    {"RIZ8330",
     39,
     3,
     1,
     &S3,
     {31},
     {1036, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayNo, kMostNo, kPullUpNo},
     {1, kGrabNo, kGenerator, kNoVector, kNoDeprecated},
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 0},
     0,
     {kHex, "RIZ8330", ".hex", 3, kNoFpgaFile, kSlowReset}},
    /* 40 */
    {"USB9430",
     40,
     3,
     1,
     &S4,
     {53},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayNo, kMostFilter, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 41 */
    {"zenoMOST9430",
     40,
     3,
     1,
     &S4,
     {54},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayNo, kMostFilter, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 42 */
    {"USB8310",
     42,
     3,
     1,
     &S7,
     {},
     {1184, kUsb, kListUsb, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kLvds, kUsbAsIs, kRelayNo, kMostNo, kPullUpNo},
     {4, kGrabNo, kMultiplexer, kNoVector, kNoDeprecated},
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 0},
     0,
     kFlashUnsupported},
    /* 43 */
    {"USB8320",
     43,
     3,
     1,
     &S7,
     {},
     {1184, kUsb, kListUsb, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kLvds, kUsbAsIs, kRelayNo, kMostNo, kPullUpNo},
     {4, kGrabNo, kSplitter, kNoVector, kNoDeprecated},
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 0},
     0,
     kFlashUnsupported},
    /* 44 */
    {"zenoCAN9420",
     23,
     3,
     1,
     &S4,
     {55},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 45 */
    {"zenoLIN9440",
     25,
     3,
     1,
     &S4,
     {56},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 46 */
    {"zenoCRX9450",
     30,
     3,
     1,
     &S4,
     {57},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 47 */
    {"zenoFLEX9460",
     27,
     3,
     1,
     &S4,
     {58},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 48 */
    {"PCI9420",
     48,
     2,
     1,
     &S4,
     {46},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 49 */
    {"PCI9440",
     49,
     2,
     1,
     &S4,
     {47},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 50 */
    {"PCI9450",
     50,
     2,
     1,
     &S4,
     {48},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 51 */
    {"PCI9460",
     51,
     2,
     1,
     &S4,
     {49},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 52 */
    {"Quadlink",
     52,
     3,
     1,
     &S3,
     {52},
     {4108, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbAsIs, kRelayI9, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountFw, 0},
     0,
     {kHex, "Quadlink", ".hex", 3, kNoFpgaFile, kPromptReset}},
    /* 53 */
    {"Apix2Devkit Tx",
     53,
     6,
     1,
     &S8,
     {},
     {4108, kNoPath, kListUnknown, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kLvds, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     {1, kGrabNo, kApixTx, kNoVector, kNoDeprecated},
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 0},
     0,
     kFlashUnsupported},
    /* 54 */
    {"Apix2Devkit Rx",
     54,
     6,
     1,
     &S8,
     {},
     {4108, kNoPath, kListUnknown, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kLvds, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     {1, kGrabNo, kApixRx, kNoVector, kNoDeprecated},
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 0},
     0,
     kFlashUnsupported},
    /* 55 */
    {"zenoCON8350",
     55,
     3,
     1,
     &S9,
     {60},
     {32780, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {1, kFw, kUsbNet, kRelayNo, kMostNo, kPullUpNo},
     {1, kGrab2, kGenerator, kVector, kDeprecated},
     {kCountFw, kCountNo, kCountFw, kCountFw, kCountNo, 0},
     0,
     kPackage},
    /* 56 */
    {"PXI8310",
     56,
     1,
     1,
     &S7,
     {},
     {1184, kNoPath, kListEmpty, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kLvds, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     {4, kGrabNo, kMultiplexer, kNoVector, kNoDeprecated},
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 0},
     0,
     {kFpga, "PXI8310", ".bin", 0, kNoFpgaFile, kPromptReset}},
    /* 57 */
    {"PXI8320",
     57,
     1,
     1,
     &S7,
     {},
     {1184, kNoPath, kListEmpty, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kLvds, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     {4, kGrabNo, kSplitter, kNoVector, kNoDeprecated},
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 0},
     0,
     {kFpga, "PXI8320", ".bin", 0, kNoFpgaFile, kPromptReset}},
    /* 58 */
    {"ETH7310",
     58,
     4,
     1,
     &S6,
     {61},
     {4108, kNoPath, kListEthernet, kBlocking, kAddress, kAdapterNo},
     {21, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountFw, kCountNo, kCountNo, 0},
     0,
     kSelfRestartingPackage},
    /* 59 */
    {"ETH7320",
     59,
     4,
     1,
     &S6,
     {64},
     {4108, kNoPath, kListEthernet, kBlocking, kAddress, kAdapterNo},
     {21, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountFw, kCountNo, kCountFw, 0},
     0,
     kSelfRestartingPackage},
    /* 60 */
    {"ETH7330",
     60,
     4,
     1,
     &S6,
     {67},
     {4108, kNoPath, kListEthernet, kBlocking, kAddress, kAdapterNo},
     {21, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountFw, kCountNo, kCountFw, 0},
     0,
     kSelfRestartingPackage},
    /* 61 */
    {"ETH7350",
     61,
     4,
     1,
     &S6,
     {65},
     {4108, kNoPath, kListEthernet, kBlocking, kAddress, kAdapterNo},
     {21, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountFw, kCountNo, kCountFw, 0},
     0,
     kSelfRestartingPackage},
    /* 62 */
    {"ETH7360",
     62,
     4,
     1,
     &S6,
     {66},
     {4108, kNoPath, kListEthernet, kBlocking, kAddress, kAdapterNo},
     {21, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountFw, kCountNo, kCountFw, 0},
     0,
     kSelfRestartingPackage},
    /* 63 */
    {"ETH73400",
     63,
     4,
     1,
     &S6,
     {62},
     {4108, kNoPath, kListEthernet, kBlocking, kAddress, kAdapterNo},
     {21, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountFw, kCountNo, kCountFw, 0},
     0,
     kSelfRestartingPackage},
    /* 64 */
    {"PXI7320",
     64,
     1,
     1,
     &S7,
     {},
     {1184, kNoPath, kListEmpty, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kIo, kUsbNo, kRelayC1, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 16},
     0,
     {kFpga, "PXI7320", ".bin", 0, kNoFpgaFile, kPromptReset}},
    /* 65 */
    {"PXI7330",
     65,
     1,
     1,
     &S7,
     {},
     {1184, kNoPath, kListEmpty, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kIo, kUsbNo, kRelayC1, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 18},
     0,
     {kFpga, "PXI7330", ".bin", 0, kNoFpgaFile, kPromptReset}},
    /* 66 */
    {"PXI7350",
     66,
     1,
     1,
     &S7,
     {},
     {1184, kNoPath, kListEmpty, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kIo, kUsbNo, kRelayC1, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 32},
     0,
     {kFpga, "PXI7350", ".bin", 0, kNoFpgaFile, kPromptReset}},
    /* 67 */
    {"PXI7360",
     67,
     1,
     1,
     &S7,
     {},
     {1184, kNoPath, kListEmpty, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kIo, kUsbNo, kRelayC1, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 64},
     0,
     {kFpga, "PXI7360", ".bin", 0, kNoFpgaFile, kPromptReset}},
    /* 68 */
    {"PXI7340",
     68,
     1,
     1,
     &S7,
     {},
     {1184, kNoPath, kListEmpty, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kIo, kUsbNo, kRelayC1, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 128},
     0,
     {kFpga, "PXI73400", ".bin", 0, kNoFpgaFile, kPromptReset}},
    /* 69 */
    {"USB7330",
     69,
     3,
     1,
     &S7,
     {},
     {1184, kUsb, kListUsb, kNoThread, kAddressOrDevice, kAdapterFpga},
     {1, kIo, kUsbAsIs, kRelayC1, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 18},
     0,
     kFlashUnsupported},
    /* 70 */
    {"USB73400",
     70,
     3,
     1,
     &S7,
     {},
     {1184, kUsb, kListUsb, kNoThread, kAddressOrDevice, kAdapterFpga},
     {1, kIo, kUsbAsIs, kRelayC1, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 128},
     0,
     kFlashUnsupported},
    /* 71 */
    {"USB7360",
     71,
     3,
     1,
     &S7,
     {},
     {1184, kUsb, kListUsb, kNoThread, kAddressOrDevice, kAdapterPlain},
     {1, kIo, kUsbAsIs, kRelayC1, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 64},
     0,
     kFlashUnsupported},
    /* 72 */
    {"PXI9405",
     72,
     1,
     1,
     &S4,
     {63},
     {4108, k94xx, kList94xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {20, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 73 */
    {"PXI8200",
     73,
     1,
     1,
     &S7,
     {},
     {1184, kNoPath, kListUnknown, kNoThread, kAddressOrDevice, kAdapterNo},
     {1, kRes, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountNo, kCountNo, 0},
     2,
     kFlashUnsupported},
    /* 74 */
    {"QorCRX9535",
     74,
     3,
     1,
     &S9,
     {71},
     {32780, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayNo, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 75 */
    {"ETH8240",
     75,
     4,
     1,
     &S6,
     {68},
     {4108, kNoPath, kListEthernet, kBlocking, kAddress, kAdapterNo},
     {21, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountFw, kCountNo, kCountFw, 0},
     0,
     kSelfRestartingPackage},
    /* 76 */
    {"ETH8200",
     76,
     4,
     1,
     &S6,
     {76},
     {4108, kNoPath, kListEthernet, kBlocking, kAddress, kAdapterNo},
     {21, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountNo, kCountFw, kCountFw, 0},
     2,
     kSelfRestartingPackage},
    /* 77 */
    {"ETH7300",
     77,
     4,
     1,
     &S6,
     {75},
     {4108, kNoPath, kListEthernet, kBlocking, kAddress, kAdapterNo},
     {21, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpNo},
     kLvdsNo,
     {kCountNo, kCountNo, kCountFw, kCountNo, kCountFw, 0},
     0,
     kSelfRestartingPackage},
    /* 78 */
    {"QorPCIE9510",
     78,
     7,
     1,
     &S9,
     {74},
     {32780, k95xx, kList95xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpProp},
     {1, kGrab2, kRoleNo, kNoVector, kDeprecated},
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 79 */
    {"QorPCIE9530",
     79,
     7,
     1,
     &S9,
     {78},
     {32780, k95xx, kList95xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 80 */
    {"QorCRX9510",
     80,
     3,
     1,
     &S9,
     {80},
     {32780, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayNo, kMostNo, kPullUpProp},
     {1, kGrab2, kRoleNo, kNoVector, kNoDeprecated},
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 81 */
    {"QorPXIE9510",
     81,
     8,
     1,
     &S9,
     {73},
     {32780, k95xx, kList95xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpProp},
     {1, kGrab2, kRoleNo, kNoVector, kNoDeprecated},
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 82 */
    {"QorPXIE9530",
     82,
     8,
     1,
     &S9,
     {79},
     {32780, k95xx, kList95xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayNo, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 83 */
    {"QorCRX9530",
     83,
     3,
     1,
     &S9,
     {77},
     {32780, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayNo, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 84 */
    {"QorCRX9515",
     84,
     3,
     1,
     &S9,
     {81},
     {32780, kUsb, kListUsb, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNet, kRelayNo, kMostNo, kPullUpProp},
     {1, kGrabNo, kRoleNo, kNoVector, kNoDeprecated},
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 85 */
    {"QorPCIE9520",
     85,
     7,
     1,
     &S9,
     {82},
     {32780, k95xx, kList95xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
    /* 86 */
    {"QorPXIE9520",
     86,
     8,
     1,
     &S9,
     {83},
     {32780, k95xx, kList95xx, kBlocking, kAddressOrDevice, kAdapterNo},
     {22, kFw, kUsbNo, kRelayI21, kMostNo, kPullUpProp},
     kLvdsNo,
     {kCountTrx, kCountTrx, kCountFw, kCountFw, kCountFw, 0},
     0,
     kPackage},
}};

// Firmware interface codes 1 to 25 onto Qor_InterfaceType; 0 where the firmware code means nothing here.
constexpr std::array<uint8_t, 26> kInterfaceTypeFromFirmware = {0, 1, 4, 5, 6, 0, 0, 0,  0,  0,  0,  0,  3,
                                                                9, 0, 7, 0, 2, 8, 0, 12, 10, 11, 15, 14, 16};

// Both Check functions return this code for a type they reject, and 0 for a type they accept.
constexpr uint32_t kInvalidParameter = 0x2000206;
// Firmware device codes above this bound are refused before the search. The largest code in the
// table is 83, so code 84 passes the bound but still matches no row.
constexpr uint32_t kLastFirmwareDeviceCode = 84;

}  // namespace

// Performs an index check and nothing more: a type not below the table's size gives nullptr, so
// every caller must handle nullptr. Since the type is unsigned, it cannot be negative.
const HostType* findHostType(uint32_t type) { return type < kHostTypes.size() ? &kHostTypes[type] : nullptr; }

// Returns a copy of the row's size group, or an empty optional for a type outside the table. Every
// row points at one of S1 to S9, so the dereference always has a target.
std::optional<SizeGroup> sizeGroupOf(uint32_t type) {
  const HostType* host = findHostType(type);
  if (host == nullptr) return std::nullopt;
  return *host->sizeGroup;
}

}  // namespace qor

using qor::findHostType;

extern "C" {

// Returns a pointer to a string literal, which callers may keep. For example, 14 gives that row's
// description, and 200 gives "unknown device".
const char* Qor_Internal_GetHostInterfaceTypeDescription(uint32_t type) {
  const qor::HostType* host = findHostType(type);
  return host ? host->description : "unknown device";
}

// Maps a type onto the folded type in its second column, e.g. 44 to 23 and 41 to 40. Most rows
// fold to themselves, and a type outside the table comes back unchanged, so 200 gives 200.
uint32_t Qor_Internal_GetInternalHostInterfaceType(uint32_t type) {
  const qor::HostType* host = findHostType(type);
  return host ? host->folded : type;
}

// Scans the rows in order and returns the first type whose firmware device codes include the code.
// For example, 29 gives 14, whose row lists 9 and 29, and 44 gives 31.
uint32_t Qor_Internal_TranslateHostInterfaceType_Fw2Api(uint32_t firmwareDeviceCode) {
  if (firmwareDeviceCode > qor::kLastFirmwareDeviceCode) return QOR_HOST_INTERFACE_TYPE_UNKNOWN;
  for (uint32_t type = 0; type < qor::kHostTypes.size(); ++type) {
    for (uint8_t code : qor::kHostTypes[type].firmwareDeviceCodes) {
      // Zeros fill the unused places of each row's code list, and rows written with {} hold only
      // zeros, so code 0 must never match; it falls through to unknown.
      if (code != 0 && code == firmwareDeviceCode) return type;
    }
  }
  // Reached for codes 0 to 84 that no row lists, such as 1, 2 or 84.
  return QOR_HOST_INTERFACE_TYPE_UNKNOWN;
}

// Looks the code up in kInterfaceTypeFromFirmware: 2 gives 4, 12 gives 3 and 25 gives 16. Code 0,
// unmapped codes such as 5, and any code of 26 or more give 0.
uint32_t Qor_Internal_TranslateInterfaceType_Fw2Api(uint32_t firmwareInterfaceCode) {
  return firmwareInterfaceCode < qor::kInterfaceTypeFromFirmware.size()
             ? qor::kInterfaceTypeFromFirmware[firmwareInterfaceCode]
             : 0;
}

// Accepts exactly the types that have a row; the row's contents are not examined.
uint32_t Qor_Internal_CheckHostInterfaceType(uint32_t type) { return findHostType(type) ? 0 : qor::kInvalidParameter; }

// Accepts 1 to 16 and refuses 0; 16 is the largest value that kInterfaceTypeFromFirmware yields.
uint32_t Qor_Internal_CheckInterfaceType(uint32_t type) { return type >= 1 && type <= 16 ? 0 : qor::kInvalidParameter; }

// The descriptor's flags take precedence over its host type. When the Ethernet flag is set, the
// type is not looked at, and the USB-over-Ethernet flag picks between the two network answers.
uint32_t Qor_Internal_GetHostCommunicationType(const Qor_InterfaceInfo_t* descriptor) {
  // A null descriptor gives unknown instead of being dereferenced.
  if (descriptor == nullptr) return QOR_COMMUNICATION_UNKNOWN;
  if (descriptor->flags & QOR_INTERFACE_FLAG_ETHERNET) {
    return (descriptor->flags & QOR_INTERFACE_FLAG_USB_OVER_ETHERNET) ? QOR_COMMUNICATION_USB_OVER_ETHERNET
                                                                      : QOR_COMMUNICATION_ETHERNET;
  }
  // Type 87 would index past the table: every type outside it is unknown.
  const qor::HostType* host = findHostType(descriptor->hostInterfaceType);
  // Without the Ethernet flag, the row's communication column decides, e.g. 3 for type 23 and 7
  // for type 78. This holds even for types 18 and 32, whose rows say 4.
  return host ? host->communication : uint32_t{QOR_COMMUNICATION_UNKNOWN};
}

// Always returns 0, so the result is carried only in *count: the row's controller count, e.g. 4
// for type 0, 3 for type 6 and 2 for type 20, or 0 for a type outside the table. A null count is
// skipped.
uint32_t Qor_Internal_GetMaxNumberOfControllers(uint32_t type, uint8_t* count) {
  const qor::HostType* host = findHostType(type);
  if (count != nullptr) *count = host ? host->maxControllers : 0;
  return 0;
}

}  // extern "C"
