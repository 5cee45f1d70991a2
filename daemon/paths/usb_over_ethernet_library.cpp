/*
 * Loads the USB-over-Ethernet platform library and binds its eight entry points into a Functions
 * table. load opens the library, checks that its version lies between 100 and 199, and then tries
 * every binding before reporting. The first name that failed to bind is the one named in the
 * error. The record is built before the version check, so the opened library is owned by it on
 * every later return.
 */
#include "usb_over_ethernet_library.hpp"

#include <type_traits>
#include <utility>

#include "qor_error_codes.h"
#include "usb_library.hpp"

namespace qor::daemon {
namespace {

constexpr uint32_t kLowestVersion = 100;
constexpr uint32_t kHighestVersion = 199;

}  // namespace

std::variant<std::shared_ptr<UsbOverEthernetLibrary>, PathStatus> UsbOverEthernetLibrary::load(
    const std::string& name) {
  auto opened = openUsbPlatformLibrary(name);
  if (auto* failure = std::get_if<PathStatus>(&opened)) return *failure;
  const std::shared_ptr<UsbOverEthernetLibrary> library(
      new UsbOverEthernetLibrary(std::move(std::get<std::unique_ptr<LoadedLibrary>>(opened))));
  auto version = usbLibraryVersion(*library->library_, kLowestVersion, kHighestVersion);
  if (auto* failure = std::get_if<PathStatus>(&version)) return *failure;
  Functions& f = library->functions_;
  const char* missing = nullptr;
  // The cast takes the slot's own function pointer type, so one lambda gives each slot its
  // matching signature.
  const auto bind = [&](auto& slot, const char* function) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(bindUsbFunction(*library->library_, function));
    // Binding goes on after a failure; missing keeps only the first absent name.
    if (slot == nullptr && missing == nullptr) missing = function;
  };
  bind(f.connect, "QorUSB_Platform_ConnectToTarget");
  bind(f.disconnect, "QorUSB_Platform_DisconnectFromTarget");
  bind(f.enumerationStatus, "QorUSB_Platform_DeviceEnumerationStatus_Get_UoE");
  bind(f.driverInfo, "QorUSB_Platform_Driver_Info_UoE");
  bind(f.registerRead, "QorUSB_Platform_Xilinx_Read_UoE");
  bind(f.registerWrite, "QorUSB_Platform_Xilinx_Write_UoE");
  bind(f.designVersion, "QorUSB_Platform_Xilinx_Version_UoE");
  bind(f.download, "QorUSB_Platform_Xilinx_Download_UoE");
  if (missing != nullptr) {
    return pathError(QOR_ERR_USB_LOAD_LIBRARY, "'%s' is not available in '%s'", missing, name.c_str());
  }
  return library;
}

}  // namespace qor::daemon
