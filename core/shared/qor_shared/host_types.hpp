// The one table of host interface types: descriptions, folding, attachment, controllers, size groups, the
// firmware's device codes, how the library treats each model and how the daemon serves it, and what the LVDS, I/O,
// resistor and flasher libraries make of it. The library sizes and identifies its ports from it, the daemon picks
// access paths, buffers and threads from it, and the device libraries choose their functions by it. A decision about
// a model is a column here; a model singled out by name is one of the constants below.
#pragma once

#include <cstdint>
#include <optional>

namespace qor {

// Sizes, time-out and flags that a port gets at open from the model that carries it.
struct SizeGroup {
  const char* name;
  uint32_t queueMessageSize;
  uint32_t minMonitorBufferSize;
  uint32_t interfaceHost;
  uint32_t maxParameterLength;
  uint32_t responseTimeoutMs;
  bool property0;        // monitors run in the daemon (messages 0x31 to 0x33)
  bool parameters64Bit;  // 64-bit parameter width
};

// The access path that opens a model when its descriptor does not ask for Ethernet.
enum class DevicePath : uint8_t { None, Usb, Cards94xx, Cards95xx };

// What a driver-information request (message 0x17) lists for a model.
enum class DriverInfoSource : uint8_t { Unknown, Empty, Usb, Ethernet, UsbOverEthernet, Cards94xx, Cards95xx };

// The reader the daemon runs for an open port of the model.
enum class HardwareThreadKind : uint8_t { None, Polling, Blocking };

// How the daemon recognises that a connect asks for a device it has open already.
enum class DeviceIdentity : uint8_t {
  DeviceAndController,  // same device number and controller number
  Address,              // same IPv4 address
  AddressOrDevice       // same IPv4 address with the Ethernet flag, else same device number
};

// Whether the daemon serves a model behind a USB-over-Ethernet adapter, and how it opens the first port of one.
enum class BehindAdapter : uint8_t {
  NotServed,
  WithDesignFile,    // the FPGA design file named after the model is loaded unless the device runs it already
  WithoutDesignFile  // opened as it is
};

// How the daemon serves a model.
struct DaemonFacts {
  uint32_t responseBufferSize;  // the longest frame or FIFO read the daemon takes from the device
  DevicePath path;
  DriverInfoSource driverInfo;
  HardwareThreadKind hardwareThread;
  DeviceIdentity identity;
  BehindAdapter behindAdapter;
};

// How the USB interface list takes a listed device of the model.
enum class UsbListing : uint8_t {
  Skipped,             // not listed
  AsListed,            // added as the daemon lists it
  WithNetworkSettings  // opened first to read its network settings (its host type then comes from the device)
};

// The controller or interface of the same device that switches a port's relays.
enum class RelayAt : uint8_t { Nowhere, Controller1, Interface9, Interface21 };

// Monitoring a MOST interface of the model (by the real host type that the firmware reported).
enum class MostMonitor : uint8_t {
  Unsupported,
  FromDaemon,  // the monitor data come from the daemon alone: no filter
  Filtered
};

// How a model switches the LIN bus pull-up resistor.
enum class LinPullUp : uint8_t {
  Unsupported,
  RelayByController,  // relay 9 for controller 1, 10 for controller 2, 11 for any other
  RelayByInterface,   // relay 1 for interface 3, else relay 2
  Relay2,
  NodeProperty  // node property 49
};

// How the library treats a model.
struct LibraryFacts {
  uint8_t firstInterfaceNumber;          // where opening the first available interface starts
  uint8_t interfaceTypeWithoutFirmware;  // Qor_InterfaceType of a controller with no firmware to ask; 0: ask it
  UsbListing usbListing;
  RelayAt relay;
  MostMonitor mostMonitor;
  LinPullUp linPullUp;
};

// The frame grabber functions that serve an LVDS model.
enum class LvdsGrabber : uint8_t {
  None,
  FirstGeneration,  // no firmware: the library drives its FPGA registers, and the core configures it from a file
  SecondGeneration  // its firmware captures on command; a port of it is asked at open whether it grabs or generates
};

// What an LVDS model is besides, or instead of, a frame grabber.
enum class LvdsRole : uint8_t { None, FrameGenerator, Multiplexer, Splitter, ApixTransmitter, ApixReceiver };

// How the LVDS library treats a model; LvdsFacts{} for a model that is no LVDS device.
struct LvdsFacts {
  uint8_t channels;  // what the library counts of the model's LVDS channels; 0 for a model it does not count
  LvdsGrabber grabber;
  LvdsRole role;
  bool deserializerVector;       // its deserializer vector can be configured
  bool deprecatedConfiguration;  // served by the deprecated configuration interface

  // The grabber that is a frame generator too: it has no capture to initialise, answers no capture property,
  // scans its sync values when initialised, and is configured as one channel.
  constexpr bool grabsAndGenerates() const { return grabber != LvdsGrabber::None && role == LvdsRole::FrameGenerator; }
  // A frame generator that does not grab: the configuration files do not serve it.
  constexpr bool generatesOnly() const { return grabber == LvdsGrabber::None && role == LvdsRole::FrameGenerator; }
};

// Where the I/O library learns how many channels of a kind a model has.
enum class IoCount : uint8_t {
  Firmware,      // the state command's answer tells
  Transceivers,  // the device's analog transceivers tell
  None           // the model has none: 0 without a command
};

// How the I/O library counts a model's inputs, outputs and relays.
struct IoFacts {
  IoCount analogInputs;
  IoCount analogOutputs;
  IoCount digitalInputs;
  IoCount digitalOutputs;
  IoCount relays;
  uint16_t fixedRelays;  // when relays is None: the relays the model always has (0 for none)
};

// How the flasher updates a model, or why it refuses to. The first three are the kinds of the flash record.
enum class FlashKind : uint8_t {
  FirmwareDownload = 0,     // Intel HEX images through a flasher program run on each controller
  FpgaReconfiguration = 1,  // the FPGA reloaded from a file
  UpdatePackage = 2,        // a ZIP archive with an update script
  RefusedAsUnknown,         // the flasher knows no such device type
  RefusedAsUnsupported      // a device type that the flasher cannot update
};

// How the flasher treats a model.
struct FlasherFacts {
  FlashKind kind;
  const char* modelWord;  // what the path of a firmware or FPGA file must contain; null for the other kinds
  const char* extension;  // what it must contain as well, checked after the model word
  uint8_t loaderVariant;  // the flasher program of a firmware download: 1 or 2 "Flasher32.hex",
                          // 3 "Flasher32_TC1796B.hex"; 0 for the other kinds
  bool fpgaFromFile;      // the FPGA procedure reconfigures it (every other model it refuses)
  bool slowReset;         // a reset command left unanswered while the controller restarts is sent once more
};

struct HostType {
  const char* description;
  uint8_t folded;         // variants of one model are treated alike under this type
  uint8_t communication;  // Qor_HostCommunicationType
  uint8_t maxControllers;
  const SizeGroup* sizeGroup;
  uint8_t firmwareDeviceCodes[2];  // 0 marks an unused entry
  DaemonFacts daemon;
  LibraryFacts library;
  LvdsFacts lvds;
  IoFacts io;
  uint8_t resistorDecades;  // the programmable resistor decades of the model
  FlasherFacts flasher;
};

// Models singled out by name.
inline constexpr uint32_t kEthernetHostType = 18;        // a descriptor of it is addressed by IPv4 address
inline constexpr uint32_t kTypeKeptAtOpen = 28;          // never reopened under the type its firmware reports
inline constexpr uint32_t kUsbOverEthernetAdapter = 32;  // lists the USB devices behind it
inline constexpr uint32_t kStartedAtOpen = 52;           // its firmware is started (command 0x03) at every open
inline constexpr uint32_t kResistorsModel = 76;          // all its interfaces are resistor interfaces

// nullptr for types above 86.
const HostType* findHostType(uint32_t type);

// The size group of an unfolded host type; empty for types above 86.
std::optional<SizeGroup> sizeGroupOf(uint32_t type);

}  // namespace qor
