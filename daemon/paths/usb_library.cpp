/*
 * Opens the USB platform library by name and gives it two uses. readDeviceList opens it only long
 * enough to fetch the raw controller list. loadForPorts opens it, runs its initialisation when
 * present, checks its version against the window 223 to 299, then binds the port functions.
 * Versions are counted in hundredths, so 223 reads as 2.23.
 */
#include "usb_library.hpp"

#include <syslog.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "qor_error_codes.h"
#include "usb_models.hpp"

namespace qor::daemon {
namespace {

// Version numbers in hundredths: the accepted window, the first version with the speed read, and
// the first with the 94xx functions.
constexpr uint32_t kLowestVersion = 223;
constexpr uint32_t kHighestVersion = 299;
constexpr uint32_t kSpeedReadVersion = 221;
constexpr uint32_t k94xxVersion = 225;

using Initialize = uint32_t (*)();
using DllInfo = uint32_t (*)(uint32_t* version);
using DriverInfo = uint32_t (*)(void* buffer, uint32_t size);

// Casts a bound symbol to its function type; a null symbol stays a null pointer.
template <class Function>
Function as(void* symbol) {
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

std::variant<std::unique_ptr<LoadedLibrary>, PathStatus> openUsbPlatformLibrary(const std::string& name) {
  std::unique_ptr<LoadedLibrary> library = libraryByName(name.c_str());
  // Cleared first, so the errno saved after a failed load comes from this load attempt.
  errno = 0;
  if (!library->load()) {
    // Saved before error() is called, which could change errno.
    const int loaderErrno = errno;
    return pathError(QOR_ERR_USB_LOAD_LIBRARY, "unable to load '%s', 'LoadLibrary' failed with ErrorCode '%d' - %s",
                     name.c_str(), loaderErrno, library->error().c_str());
  }
  return library;
}

void* bindUsbFunction(LoadedLibrary& library, const char* name) {
  void* symbol = library.find(name);
  if (symbol == nullptr) syslog(LOG_ERR, "%s:%d : Error %s on 'dlsym'\n", __FILE__, __LINE__, name);
  return symbol;
}

std::variant<uint32_t, PathStatus> usbLibraryVersion(LoadedLibrary& library, uint32_t lowest, uint32_t highest) {
  const auto dllInfo = as<DllInfo>(bindUsbFunction(library, "QorUSB_Platform_DLL_Info"));
  uint32_t version = 0;
  // The code is only meaningful when the function exists; both cases give the same error code with
  // different texts.
  const uint32_t code = dllInfo != nullptr ? dllInfo(&version) : kUsbNoDevicePresent;
  if (dllInfo == nullptr || code != 0) {
    return pathError(
        QOR_ERR_USB_LIBRARY_VERSION, "unable to get DLL version of driver DLL - %s",
        dllInfo == nullptr ? "'QorUSB_Platform_DLL_Info' is not available" : usbLibraryErrorText(code).c_str());
  }
  // For example, version 215 is reported as "version 2.15 found, but version 2.23 or higher
  // expected".
  if (version < lowest) {
    return pathError(QOR_ERR_USB_VERSION_TOO_OLD, "version %d.%02d found, but version %d.%02d or higher expected",
                     static_cast<int>(version / 100), static_cast<int>(version % 100), static_cast<int>(lowest / 100),
                     static_cast<int>(lowest % 100));
  }
  if (version > highest) {
    return pathError(QOR_ERR_USB_VERSION_TOO_NEW, "dll version %d > maximum dll version %d", static_cast<int>(version),
                     static_cast<int>(highest));
  }
  return version;
}

void* UsbLibrary::bind(const char* name) const { return bindUsbFunction(*library_, name); }

std::variant<std::shared_ptr<UsbLibrary>, PathStatus> UsbLibrary::open(const std::string& name) {
  auto opened = openUsbPlatformLibrary(name);
  if (auto* failure = std::get_if<PathStatus>(&opened)) return *failure;
  // Built with new rather than make_shared because the constructor is private.
  return std::shared_ptr<UsbLibrary>(new UsbLibrary(std::move(std::get<std::unique_ptr<LoadedLibrary>>(opened))));
}

std::variant<UsbDeviceTable, PathStatus> UsbLibrary::readDeviceList(const std::string& name) {
  auto opened = open(name);
  if (auto* failure = std::get_if<PathStatus>(&opened)) return *failure;
  // This shared_ptr is the only owner, so the library object is released on every return from this
  // function.
  const auto library = std::get<std::shared_ptr<UsbLibrary>>(opened);
  const auto driverInfo = as<DriverInfo>(library->bind("QorUSB_Platform_Driver_Info"));
  if (driverInfo == nullptr) {
    return pathError(QOR_ERR_USB_DRIVER_INFO, "'%s' is not available", "QorUSB_Platform_Driver_Info");
  }
  // Zeroed, so bytes the library leaves unwritten read as zero.
  std::vector<uint8_t> raw(kUsbRawListSize, 0);
  const uint32_t code = driverInfo(raw.data(), kUsbRawListSize);
  // "No device present" is success with an empty table.
  if (code == kUsbNoDevicePresent) return UsbDeviceTable{};
  if (code != 0) return usbLibraryFailure(QOR_ERR_USB_DRIVER_INFO, "QorUSB_Platform_Driver_Info", code);
  UsbDeviceTable table = buildUsbDeviceTable(raw);
  // Logs the raw controller count, not the number of devices.
  syslog(LOG_DEBUG, "%s: %u Hestor USB devices present\n", "Qor_Map_Usb_LoadDriverInfo", table.rawControllers);
  return table;
}

std::variant<std::shared_ptr<UsbLibrary>, PathStatus> UsbLibrary::loadForPorts(const std::string& name) {
  auto opened = open(name);
  if (auto* failure = std::get_if<PathStatus>(&opened)) return *failure;
  const auto library = std::get<std::shared_ptr<UsbLibrary>>(opened);
  // The initialise function is optional and its result is not checked.
  if (const auto initialize = as<Initialize>(library->bind("QorUSB_Platform_Initialize"))) initialize();
  auto version = usbLibraryVersion(*library->library_, kLowestVersion, kHighestVersion);
  if (auto* failure = std::get_if<PathStatus>(&version)) return *failure;
  library->version_ = std::get<uint32_t>(version);
  // Binds only after version_ is set, because bindFunctions chooses symbol names by it.
  library->bindFunctions();
  return library;
}

void UsbLibrary::bindFunctions() {
  Functions& f = functions_;
  f.writeFifo = as<WriteFifo>(bind("QorUSB_Platform_Write_FIFO"));
  f.readFifoTimeout = as<ReadFifo>(bind("QorUSB_Platform_Read_FIFO_Timeout"));
  // Below 2.21 the plain extended read is bound, otherwise the speed variant. Since loadForPorts
  // accepts only 2.23 and up, it always binds the speed variant.
  f.readFifoExtended =
      as<ExtendedRead>(bind(version_ < kSpeedReadVersion ? "QorUSB_Platform_Read_FIFO_Extended_Timeout"
                                                         : "QorUSB_Platform_Read_FIFO_Extended_Speed_Timeout"));
  f.writeFifoMemory = as<WriteFifo>(bind("QorUSB_Platform_Write_FIFO_Memory"));
  f.registerRead = as<RegisterRead>(bind("QorUSB_Platform_Xilinx_Read"));
  f.registerWrite = as<RegisterWrite>(bind("QorUSB_Platform_Xilinx_Write"));
  f.download = as<Download>(bind("QorUSB_Platform_Xilinx_Download"));
  f.designVersion = as<DesignVersion>(bind("QorUSB_Platform_Xilinx_Version"));
  f.reconfigure = as<Reconfigure>(bind("QorUSB_Platform_FPGA_Reconfiguration"));
  f.readMonitor7140 = as<MonitorRead>(bind("QorUSB_Platform_7140_Read_FIFO_Extended_Packet_Timeout"));
  // Before 2.25 both 94xx slots stay null.
  if (version_ >= k94xxVersion) {
    f.read94xx = as<ReadFifo>(bind("QorUSB_Platform_94xx_ReadData"));
    f.write94xx = as<WriteFifo>(bind("QorUSB_Platform_94xx_WriteData"));
  }
}

}  // namespace qor::daemon
