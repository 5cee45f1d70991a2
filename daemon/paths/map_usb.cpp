/*
 * Serves USB devices through the platform library named by libraryName. start turns the path on
 * only when the udev rule file exists, then lists the devices. The first open loads the library
 * and keeps it only through a weak pointer, so it stays loaded while any opened device holds it.
 * open matches a descriptor to a listed record and a present controller slot, then runs the
 * model's own steps and FPGA file check in checkImage before handing out a UsbDevice. Each device
 * reaches its controller through a shared ControllerAddress, which every refresh moves or marks
 * removed by the device's serial number; one mutex guards all of the path's state.
 */
#include "map_usb.hpp"

#include <sys/stat.h>
#include <syslog.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "fpga_files.hpp"
#include "map_usb_7140.hpp"
#include "qor_error_codes.h"
#include "usb_device_table.hpp"
#include "usb_fpga_download.hpp"
#include "usb_library.hpp"
#include "usb_models.hpp"

namespace qor::daemon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The wait given to the library for one frame read; a flush uses kFlushReadWaitMs instead, so that
// a drained FIFO answers almost at once.
constexpr uint32_t kReadWaitMs = 100;
constexpr uint32_t kFlushReadWaitMs = 1;
// flushResponse fails with QOR_ERR_USB_FLUSH_TIMEOUT once reads still bring bytes past this
// deadline.
constexpr auto kFlushBound = 100ms;
// How long open waits after checkImage writes the 7140 monitor reset, before it goes on.
constexpr auto kMonitorResetSettle = 500ms;
// The waits of a monitor read and of one read while initMonitor drains the monitor FIFO.
constexpr uint32_t kMonitorReadWaitMs = 111;
constexpr uint32_t kMonitorFlushReadWaitMs = 1;
// initMonitor fails once the monitor FIFO still yields bytes after this long.
constexpr auto kMonitorFlushBound = 5000ms;
// The largest firmware frame a flush may meet.
constexpr size_t kFlushBufferSize = 0x10000;
// The library version counts hundreds and two digits: 225 is reported as 2.25 by the version check
// in checkImage.
constexpr uint32_t kLowest94xxListVersion = 225;
// Register 255 of the FPGA models 36, 37, 69 and 70 holds this while the FPGA runs the family's own design, which
// is then kept.
constexpr uint8_t kFamilySignatureRegister = 255;
constexpr uint32_t kFpgaFamilySignature = 0x46414D31;
// The 7140 model's FPGA register 2 takes all ones to reset its monitor FIFO.
constexpr uint8_t kMonitorResetRegister = 2;
constexpr uint32_t kMonitorReset = 0xFFFF;
// Devices of the 7160 family up to this serial number have no loadable design.
constexpr uint32_t kLast7160WithoutFile = 20070034;

// Bits of a model's operations word; each UsbDevice method tests its bit with has() and answers
// functionNotAvailable without it. kFrames and kFrames94xx pick which library functions carry
// frames, and write and read try kFrames first.
enum Operation : unsigned {
  kFrames = 1u << 0,
  kFrames94xx = 1u << 1,
  kRegisters = 1u << 2,
  kFifoWrite = 1u << 3,
  kFlush = 1u << 4,
  kMonitor7140 = 1u << 5,
};

// The extra step checkImage runs for a model before its FPGA file check; it can also drop that
// check.
enum class Extra { None, Monitor7140, SerialGated7160, Check94xxList, FamilySignature };

// One row per group of host interface types that are served alike.
struct ModelSetup {
  std::initializer_list<uint32_t> hostTypes;
  unsigned operations;
  const char* fpgaFile;  // the model name prefix of its FPGA files; nullptr: no image check
  Extra extra;
  // Copied into the opened device's relayCount property.
  uint16_t relays = 0;  // in FPGA registers
};

// The operations of the firmware models: frames through the FIFO functions, register access and
// flushing.
constexpr unsigned kFirmwareModel = kFrames | kRegisters | kFlush;

// setupOf searches these rows in order, so a host type listed in two rows would only ever match
// the first.
const ModelSetup kModelSetups[] = {
    {{10, 11}, kFirmwareModel, "USB7130", Extra::None},
    {{12}, kFirmwareModel | kMonitor7140, nullptr, Extra::Monitor7140},
    {{13, 14}, kFirmwareModel, "USB7150", Extra::None},
    {{15, 16, 28}, kFirmwareModel, "USB7160", Extra::SerialGated7160},
    {{17, 39, 52}, kFrames, nullptr, Extra::None},
    {{19}, kRegisters | kFifoWrite | kFlush, nullptr, Extra::None},
    {{23, 25, 27, 30, 31, 40, 41, 44, 45, 46, 47, 55}, kFrames94xx | kFlush, nullptr, Extra::Check94xxList},
    {{33}, kRegisters, "USB8200", Extra::None},
    {{36}, kRegisters, "USB7350", Extra::FamilySignature, 32},
    {{37}, kRegisters, "USB7320", Extra::FamilySignature, 16},
    {{69}, kRegisters, "USB7330", Extra::FamilySignature, 18},
    {{70}, kRegisters, "USB73400", Extra::FamilySignature, 128},
    {{42, 43}, kRegisters, nullptr, Extra::None},
    {{71}, kRegisters, nullptr, Extra::None, 64},
};

// Returns nullptr for a host type in no row; open then fails with QOR_ERR_USB_NOT_SUPPORTED.
const ModelSetup* setupOf(uint32_t hostType) {
  for (const ModelSetup& setup : kModelSetups) {
    if (std::find(setup.hostTypes.begin(), setup.hostTypes.end(), hostType) != setup.hostTypes.end()) return &setup;
  }
  return nullptr;
}

// Any successful stat counts, whatever kind of file the path names.
bool fileExists(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0;
}

// Where one opened controller is reached. A refresh of the device list moves it, or marks it removed when its
// device has gone.
class ControllerAddress {
 public:
  // driverType and index are the first two arguments of every library call; deviceNumber is what
  // listedDeviceNumber reports.
  struct At {
    uint32_t driverType;
    uint32_t index;
    uint32_t deviceNumber;
    bool removed;
  };
  ControllerAddress(At at, uint32_t deviceSerial, uint8_t controllerNumber)
      : baseSerial(deviceSerial), controller(controllerNumber), at_(at) {}

  // Returns a copy taken under the mutex, so a caller sees the index and device number of one
  // refresh rather than a mix of two.
  At at() const {
    std::lock_guard lock(mutex_);
    return at_;
  }
  // Only the index and device number change; a removed flag that is already set stays set.
  void moveTo(uint32_t index, uint32_t deviceNumber) {
    std::lock_guard lock(mutex_);
    at_.index = index;
    at_.deviceNumber = deviceNumber;
  }
  // A removed device takes a number no listing gives, so that no connect finds its port.
  void markRemoved() {
    std::lock_guard lock(mutex_);
    at_.removed = true;
    at_.deviceNumber = UINT32_MAX;
  }

  // refreshLocked finds the device again by this serial; controller picks its slot as
  // slots[controller - 1].
  const uint32_t baseSerial;
  const uint8_t controller;  // 1 to 4

 private:
  mutable std::mutex mutex_;
  At at_;
};

// One opened controller of a USB device. Every library call goes through call() or
// readMonitorBytes, which read the shared address at that moment, so a refresh moving the device
// takes effect on the next call.
class UsbDevice final : public Device {
 public:
  UsbDevice(std::shared_ptr<UsbLibrary> library, std::shared_ptr<ControllerAddress> address, unsigned operations)
      : library_(std::move(library)), address_(std::move(address)), operations_(operations) {}

  PathStatus write(Bytes frame) override {
    const auto& f = library_->functions();
    if (has(kFrames)) {
      return call(QOR_ERR_USB_WRITE, "QorUSB_Platform_Write_FIFO", f.writeFifo, frame.data(), size(frame));
    }
    if (has(kFrames94xx)) {
      return call(QOR_ERR_USB_WRITE, "QorUSB_Platform_94xx_WriteData", f.write94xx, frame.data(), size(frame));
    }
    return functionNotAvailable();
  }

  // length is zeroed first, so every failure leaves it at 0.
  PathStatus read(Buffer frame, uint32_t& length) override {
    length = 0;
    if (has(kFrames)) return readInto(library_->functions().readFifoTimeout, frame, length, kReadWaitMs);
    if (has(kFrames94xx)) {
      return readInto(library_->functions().read94xx, frame, length, kReadWaitMs, "QorUSB_Platform_94xx_ReadData");
    }
    return functionNotAvailable();
  }

  // Drains the response FIFO into a 64 KiB scratch buffer until a read brings nothing; a failing
  // read ends the flush with its status.
  PathStatus flushResponse() override {
    if (!has(kFlush)) return functionNotAvailable();
    std::vector<uint8_t> discarded(kFlushBufferSize);
    // The deadline is checked only after a read that brought bytes, so the first empty read
    // succeeds however late it comes.
    for (const auto deadline = Clock::now() + kFlushBound;;) {
      uint32_t length = 0;
      const PathStatus status = readInto(library_->functions().readFifoTimeout, discarded, length, kFlushReadWaitMs);
      if (!status.ok()) return status;
      if (length == 0) return {};
      if (Clock::now() > deadline) {
        return pathError(QOR_ERR_USB_FLUSH_TIMEOUT, "could not flush response buffer (timeout)");
      }
    }
  }

  PathStatus fpgaRegisterRead(uint8_t reg, uint32_t& value) override {
    value = 0;
    if (!has(kRegisters)) return functionNotAvailable();
    return call(QOR_ERR_USB_FPGA_READ, "QorUSB_Platform_Xilinx_Read", library_->functions().registerRead, reg, &value);
  }

  PathStatus fpgaRegisterWrite(uint8_t reg, uint32_t value) override {
    if (!has(kRegisters)) return functionNotAvailable();
    return call(QOR_ERR_USB_FPGA_WRITE, "QorUSB_Platform_Xilinx_Write", library_->functions().registerWrite, reg,
                value);
  }

  // No operation bit is tested here, so every model calls the library; an unbound function fails
  // in call().
  PathStatus fpgaDesignVersion(uint32_t& version) override {
    version = 0;
    return call(QOR_ERR_USB_FPGA_READ, "QorUSB_Platform_Xilinx_Version", library_->functions().designVersion, &version);
  }

  // The parameters are the path of the design file, ended by a NUL.
  PathStatus fpgaReconfigure(Bytes parameters) override {
    // Only the bytes before the first NUL form the path; any bytes after it are ignored.
    const auto end = std::find(parameters.begin(), parameters.end(), uint8_t{0});
    if (end == parameters.end()) {
      return pathError(QOR_ERR_SERVER_INVALID_PARAMETER, "the file path is not terminated within %zu bytes",
                       parameters.size());
    }
    const std::string path(parameters.begin(), end);
    // The two values the library writes back are not used.
    uint32_t first = 0;
    uint32_t second = 0;
    return call(QOR_ERR_USB_FPGA_READ, "QorUSB_Platform_FPGA_Reconfiguration", library_->functions().reconfigure,
                path.c_str(), &first, &second);
  }

  // A removed device reports UINT32_MAX, a number no listing gives.
  uint32_t listedDeviceNumber() const override { return address_->at().deviceNumber; }

  // Forgets any cut item, then drains the monitor FIFO with short reads for up to 5 s; the drained
  // bytes bypass the assembly and are dropped, and the first empty read ends it with success.
  PathStatus initMonitor(uint8_t) override {
    if (!has(kMonitor7140)) return functionNotAvailable();
    std::lock_guard lock(monitorMutex_);
    assembly_.clear();
    std::vector<uint8_t> discarded(k7140MonitorDataSize);
    for (const auto deadline = Clock::now() + kMonitorFlushBound;;) {
      uint32_t length = 0;
      if (PathStatus status = readMonitorBytes(discarded, length, kMonitorFlushReadWaitMs); !status.ok()) return status;
      if (length == 0) return {};
      if (Clock::now() > deadline) return pathError(QOR_ERR_USB_NOT_SUPPORTED, "could not flush monitor buffer");
    }
  }

  PathStatus readMonitor(Buffer data, uint32_t& length) override {
    length = 0;
    if (!has(kMonitor7140)) return functionNotAvailable();
    std::lock_guard lock(monitorMutex_);
    // Asks for 4108 bytes minus those the assembly holds, the held count capped at 4107 so that at
    // least one byte is always asked for; with 100 held bytes at most 4008 are read, and held plus
    // new bytes stay within 4108.
    std::vector<uint8_t> read(k7140MonitorDataSize - std::min(assembly_.held(), k7140MonitorDataSize - 1));
    uint32_t got = 0;
    if (PathStatus status = readMonitorBytes(read, got, kMonitorReadWaitMs); !status.ok()) return status;
    // take writes only whole items, at most the smaller of data's size and 4108 bytes, and keeps a
    // cut item for the next read.
    length = static_cast<uint32_t>(assembly_.take(std::span(read).first(got), data));
    return {};
  }

  PathStatus fpgaFifoWrite(Bytes data) override {
    if (!has(kFifoWrite)) return functionNotAvailable();
    return call(QOR_ERR_USB_WRITE, "QorUSB_Platform_Write_FIFO_Memory", library_->functions().writeFifoMemory,
                data.data(), size(data));
  }

 private:
  // True when the model's operations word has that bit.
  bool has(unsigned operation) const { return (operations_ & operation) != 0; }
  static uint32_t size(Bytes data) { return static_cast<uint32_t>(data.size()); }

  // Calls function(type, index, arguments...) at the controller's address; an unbound function and a removed
  // device are failures of their own, never calls.
  template <class Function, class... Arguments>
  PathStatus call(uint32_t code, const char* name, Function function, Arguments... arguments) const {
    // The unbound function is reported before the address is looked at, so a missing function wins
    // even on a removed device.
    if (function == nullptr) return pathError(code, "'%s' is not available in '%s'", name, kUsbLibraryName);
    const ControllerAddress::At at = address_->at();
    // A removed device never reaches the library; kUsbDeviceRemoved is reported as if the library
    // had returned it.
    if (at.removed) return usbLibraryFailure(code, name, kUsbDeviceRemoved);
    // The library answers 0 for success and a failure code otherwise.
    const uint32_t result = function(at.driverType, at.index, arguments...);
    return result == 0 ? PathStatus{} : usbLibraryFailure(code, name, result);
  }

  // One frame into buffer; the library learns the room and reports a larger frame as its failure.
  PathStatus readInto(UsbLibrary::ReadFifo function, Buffer buffer, uint32_t& length, uint32_t waitMs,
                      const char* name = "QorUSB_Platform_Read_FIFO") const {
    // size goes in as the room of the buffer, capped at UINT32_MAX, and comes back as the length
    // the library reports.
    uint32_t size = static_cast<uint32_t>(std::min<size_t>(buffer.size(), UINT32_MAX));
    PathStatus status = call(QOR_ERR_USB_READ, name, function, buffer.data(), &size, waitMs);
    // The reported length is capped at the buffer size; a failure gives 0.
    length = status.ok() ? std::min<uint32_t>(size, static_cast<uint32_t>(buffer.size())) : 0;
    return status;
  }

  // One read of the 7140 model's monitor bytes, addressed by the controller index alone.
  PathStatus readMonitorBytes(Buffer buffer, uint32_t& length, uint32_t waitMs) const {
    // The 7140 monitor function takes the controller index but no driver type, so it cannot go
    // through call(); it repeats call()'s checks by hand.
    constexpr const char* kName = "QorUSB_Platform_7140_Read_FIFO_Extended_Packet_Timeout";
    length = 0;
    const auto read = library_->functions().readMonitor7140;
    if (read == nullptr) return pathError(QOR_ERR_USB_READ, "'%s' is not available in '%s'", kName, kUsbLibraryName);
    const ControllerAddress::At at = address_->at();
    if (at.removed) return usbLibraryFailure(QOR_ERR_USB_READ, kName, kUsbDeviceRemoved);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    if (const uint32_t rc = read(at.index, buffer.data(), &size, waitMs)) {
      return usbLibraryFailure(QOR_ERR_USB_READ, kName, rc);
    }
    length = std::min<uint32_t>(size, static_cast<uint32_t>(buffer.size()));
    return {};
  }

  // Each device shares the library, which keeps it loaded while the device lives, even after
  // UsbPath's weak pointer was its only other link.
  const std::shared_ptr<UsbLibrary> library_;
  const std::shared_ptr<ControllerAddress> address_;
  const unsigned operations_;
  std::mutex monitorMutex_;  // the monitor thread's reads and a monitor start share the assembly
  Monitor7140Assembly assembly_;
};

// The path over the host's own USB; each method takes mutex_ for its whole run.
class UsbPath final : public AccessPath {
 public:
  UsbPath(std::string fpgaDirectory, std::string libraryName)
      : fpgaDirectory_(std::move(fpgaDirectory)), libraryName_(std::move(libraryName)) {}

  // Without the rule file the path stays inactive: listings come back empty and every open fails
  // with QOR_ERR_SERVER_DEVICE_NOT_CONNECTED.
  PathStatus start(const PathSettings&) override {
    std::lock_guard lock(mutex_);
    active_ = fileExists(kUsbRuleFile);
    if (!active_) {
      syslog(LOG_DEBUG, "%s : No USB support\n", "Qor_Map_Usb_Init");
      return {};
    }
    // A failed listing is not reported; start still succeeds, with an empty table.
    rebuild();
    return {};
  }

  PathStatus refresh(bool) override {
    std::lock_guard lock(mutex_);
    return refreshLocked();
  }

  // Lists again before answering, so the answer and the addresses of open devices follow the
  // current devices; a result too large for out leaves written at 0.
  PathStatus driverInfo(uint32_t, Buffer out, uint32_t& written, Bytes) override {
    written = 0;
    std::lock_guard lock(mutex_);
    if (!active_) return {};
    if (PathStatus status = refreshLocked(); !status.ok()) return status;
    const std::vector<uint8_t> table = usbDriverInformation(table_);
    if (table.size() > out.size()) return PathStatus{QOR_ERR_SERVER_RESPONSE_BUFFER_TOO_SMALL, {}};
    std::copy(table.begin(), table.end(), out.begin());
    written = static_cast<uint32_t>(table.size());
    return {};
  }

  PathStatus open(const Qor_InterfaceInfo_t& descriptor, std::unique_ptr<Device>& device) override;

 private:
  PathStatus rebuild();
  PathStatus refreshLocked();
  PathStatus checkImage(const ModelSetup& setup, const UsbLibrary& library, const UsbDeviceRecord& record,
                        uint32_t openedIndex);
  PathStatus download(const UsbLibrary::Functions& f, uint32_t type, uint32_t index, const FpgaFile& file);

  const std::string fpgaDirectory_;
  const std::string libraryName_;
  std::mutex mutex_;  // guards what follows
  bool active_ = false;
  UsbDeviceTable table_;
  std::weak_ptr<UsbLibrary> library_;  // loaded by the first open, unloaded with the last device
  // Weak, so that closing a device drops its address; refreshLocked prunes the expired ones and
  // updates the rest.
  std::vector<std::weak_ptr<ControllerAddress>> opened_;
};

// A failed listing empties the table, so that open finds no stale record.
PathStatus UsbPath::rebuild() {
  auto listed = UsbLibrary::readDeviceList(libraryName_);
  if (auto* failure = std::get_if<PathStatus>(&listed)) {
    table_ = {};
    return *failure;
  }
  table_ = std::move(std::get<UsbDeviceTable>(listed));
  syslog(LOG_DEBUG, "%s : devices Found %zu\n", "Qor_Map_Usb_BuildInternalDriverInfo", table_.devices.size());
  return {};
}

// A library that cannot be loaded counts as no devices and is not reported, though rebuild has
// still emptied the table. Each still-open address is then matched by serial: found with its
// controller slot present, it moves there; otherwise it is marked removed, as every open address
// is after an empty listing.
PathStatus UsbPath::refreshLocked() {
  if (!active_) {
    syslog(LOG_DEBUG, "%s : No USB support\n", "Qor_Map_Usb_RefreshDriverInfo");
    return {};
  }
  PathStatus status = rebuild();
  if (status.code == QOR_ERR_USB_LOAD_LIBRARY) status = {};
  std::erase_if(opened_, [](const auto& address) { return address.expired(); });
  for (const auto& weak : opened_) {
    const auto address = weak.lock();
    if (!address) continue;
    const UsbDeviceRecord* record = table_.findBySerial(address->baseSerial);
    const UsbControllerSlot* slot = record != nullptr ? &record->slots[address->controller - 1] : nullptr;
    if (slot != nullptr && slot->present) {
      address->moveTo(slot->index, record->deviceNumber);
    } else {
      address->markRemoved();
    }
  }
  return status;
}

// Checks run in order: active path, library loaded, host type translated, device listed,
// controller present, model served, controller 1 present, then the model's steps and FPGA check;
// only then is a device built.
PathStatus UsbPath::open(const Qor_InterfaceInfo_t& descriptor, std::unique_ptr<Device>& device) {
  std::lock_guard lock(mutex_);
  if (!active_) return PathStatus{QOR_ERR_SERVER_DEVICE_NOT_CONNECTED, {}};

  // A library still held by some device is reused; otherwise it is loaded now and kept only
  // weakly.
  std::shared_ptr<UsbLibrary> library = library_.lock();
  if (!library) {
    auto loaded = UsbLibrary::loadForPorts(libraryName_);
    if (auto* failure = std::get_if<PathStatus>(&loaded)) return *failure;
    library = std::get<std::shared_ptr<UsbLibrary>>(loaded);
    library_ = library;
  }

  const auto translated = usbDriverTypeOf(descriptor.hostInterfaceType);
  if (const auto* failure = std::get_if<PathStatus>(&translated)) return *failure;
  const uint32_t driverType = std::get<uint32_t>(translated);
  const char* model = usbModelName(driverType);
  const int number = static_cast<int>(descriptor.deviceNumber);
  // The table is the one of the last start, refresh or driver listing; open does not list again,
  // so a device plugged in since then is not found.
  const UsbDeviceRecord* record = table_.find(driverType, descriptor.deviceNumber);
  if (record == nullptr) {
    return pathError(QOR_ERR_SERVER_DEVICE_NOT_CONNECTED, "%s #%d is not available", model, number);
  }
  const uint8_t controller = descriptor.controllerNumber;
  // Controller numbers are 1-based; 0 is rejected before controller - 1 could wrap.
  if (controller == 0 || controller > record->controllerCount || !record->slots[controller - 1].present) {
    return pathError(QOR_ERR_USB_CONTROLLER_NOT_AVAILABLE, "%s #%d controller %d is not available", model, number,
                     controller);
  }
  // The setup is chosen by the descriptor's host interface type, not by the translated driver
  // type.
  const ModelSetup* setup = setupOf(descriptor.hostInterfaceType);
  if (setup == nullptr) {
    return pathError(QOR_ERR_USB_NOT_SUPPORTED, "device not supported for usb over ethernet connection");
  }
  // checkImage writes registers and loads designs through controller 1's index, so that slot must
  // be present whichever controller is opened.
  if (!record->slots[0].present) {
    return pathError(QOR_ERR_USB_CONTROLLER_NOT_AVAILABLE,
                     "%s #%d controller %d that is necessary for fpga access is not available", model, number, 1);
  }
  if (PathStatus status = checkImage(*setup, *library, *record, record->slots[controller - 1].index); !status.ok()) {
    return status;
  }

  const auto address = std::make_shared<ControllerAddress>(
      ControllerAddress::At{driverType, record->slots[controller - 1].index, record->deviceNumber, false},
      record->baseSerial, controller);
  auto opened = std::make_unique<UsbDevice>(library, address, setup->operations);
  opened->properties.deviceIdentifier = record->baseSerial;
  // The record's 1-based position in the listing: the third record gives module 3.
  opened->properties.module = static_cast<uint8_t>(record - table_.devices.data() + 1);
  opened->properties.flushAfterOpen = (setup->operations & kFlush) != 0;
  opened->properties.relayCount = setup->relays;
  if ((setup->operations & kMonitor7140) != 0) {
    opened->properties.monitorNeedsInit = true;
    opened->properties.monitorDataSize = k7140MonitorDataSize;
  }
  // Expired addresses are pruned first, so the list does not grow with each open and close.
  std::erase_if(opened_, [](const auto& weak) { return weak.expired(); });
  opened_.push_back(address);
  device = std::move(opened);
  return {};
}

// The model's own steps before its first use, and its FPGA design brought up to the newest file.
PathStatus UsbPath::checkImage(const ModelSetup& setup, const UsbLibrary& library, const UsbDeviceRecord& record,
                               uint32_t openedIndex) {
  // The reset write, the design version and the download go through controller 1's index, while
  // the family signature read uses the opened controller's index.
  const UsbLibrary::Functions& f = library.functions();
  const uint32_t type = record.driverType;
  const uint32_t first = record.slots[0].index;
  const char* fpgaFile = setup.fpgaFile;
  switch (setup.extra) {
    case Extra::None:
      break;
    case Extra::Monitor7140: {
      if (f.registerWrite == nullptr) {
        return pathError(QOR_ERR_USB_FPGA_WRITE, "'%s' is not available in '%s'", "QorUSB_Platform_Xilinx_Write",
                         kUsbLibraryName);
      }
      // The monitor FIFO is reset on each open of the 7140 model, before any data is read.
      if (const uint32_t rc = f.registerWrite(type, first, kMonitorResetRegister, kMonitorReset)) {
        return usbLibraryFailure(QOR_ERR_USB_FPGA_WRITE, "QorUSB_Platform_Xilinx_Write", rc);
      }
      std::this_thread::sleep_for(kMonitorResetSettle);
      break;
    }
    case Extra::SerialGated7160:
      // A serial of 20070034 skips the file check; 20070035 goes through it.
      if (record.baseSerial <= kLast7160WithoutFile) fpgaFile = nullptr;
      break;
    case Extra::Check94xxList:
      // A library version of 224 fails here and is reported as 2.24.
      if (table_.libraryVersion < kLowest94xxListVersion) {
        return pathError(QOR_ERR_USB_VERSION_TOO_OLD, "version %d.%02d found, but version 2.25 or higher expected",
                         static_cast<int>(table_.libraryVersion / 100), static_cast<int>(table_.libraryVersion % 100));
      }
      break;
    case Extra::FamilySignature: {
      uint32_t signature = 0;
      // An unbound read, a failed read or any other value keeps the file check; only a successful
      // read of the signature drops it.
      if (f.registerRead != nullptr && f.registerRead(type, openedIndex, kFamilySignatureRegister, &signature) == 0 &&
          signature == kFpgaFamilySignature) {
        fpgaFile = nullptr;
      }
      break;
    }
  }
  // A null file name means no image check for this model.
  if (fpgaFile == nullptr) return {};

  // A failure to find a file for the model fails the open.
  auto found = findFpgaFile(fpgaDirectory_, fpgaFile);
  if (auto* failure = std::get_if<PathStatus>(&found)) return *failure;
  const FpgaFile& file = std::get<FpgaFile>(found);
  if (f.designVersion == nullptr) {
    return pathError(QOR_ERR_USB_FPGA_IMAGE, "'%s' is not available in '%s'", "QorUSB_Platform_Xilinx_Version",
                     kUsbLibraryName);
  }
  uint32_t version = 0;
  if (const uint32_t rc = f.designVersion(type, first, &version)) {
    return usbLibraryFailure(QOR_ERR_USB_FPGA_IMAGE, "QorUSB_Platform_Xilinx_Version", rc);
  }
  // The design is loaded only when the running version differs from the newest file's, whether
  // older or newer.
  return version == file.version ? PathStatus{} : download(f, type, first, file);
}

// The version function is not checked again here, since checkImage only calls this after using it.
PathStatus UsbPath::download(const UsbLibrary::Functions& f, uint32_t type, uint32_t index, const FpgaFile& file) {
  constexpr const char* kName = "QorUSB_Platform_Xilinx_Download";
  if (f.download == nullptr) {
    return pathError(QOR_ERR_USB_FPGA_IMAGE, "'%s' is not available in '%s'", kName, kUsbLibraryName);
  }
  return loadFpgaDesign({kName, "QorUSB_Platform_Xilinx_Version",
                         [&](const char* path, uint32_t* status) { return f.download(type, index, path, status); },
                         [&](uint32_t* version) { return f.designVersion(type, index, version); }},
                        file);
}

}  // namespace

// The path starts inactive; start must run before open finds any device.
std::unique_ptr<AccessPath> makeUsbPath(std::string fpgaDirectory, std::string libraryName) {
  return std::make_unique<UsbPath>(std::move(fpgaDirectory), std::move(libraryName));
}

}  // namespace qor::daemon
