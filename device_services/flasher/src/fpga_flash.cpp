// The FPGA path: the FPGA of the one model that takes its configuration from a file reloads from the path given.
#include "flasher_library.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_flasher.h"
#include "qor_fpga.h"
#include "qor_interface_list.h"
#include "qor_kit/open_port.hpp"
#include "qor_shared/host_types.hpp"

// A function-try-block: any exception leaving the body becomes kFlasher.failedCall's result for no
// port instead of crossing the C entry point.
uint32_t Qor_Flasher_Fpga_Flash(Qor_InterfaceInfo_t* descriptor, const char* path) try {
  using namespace qor::flasher;
  if (descriptor == nullptr || path == nullptr) {
    return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER, "no descriptor or file given");
  }
  const qor::HostType* host = qor::findHostType(descriptor->hostInterfaceType);
  // Unknown host types and known ones whose flasher facts do not take the FPGA configuration from
  // a file fail alike.
  if (host == nullptr || !host->flasher.fpgaFromFile) {
    return fail(kInvalidDeviceType, "fpga device expected");
  }
  // With two steps, the UpdateStep below reports 50 percent (0 + 100 / 2), and Finish then reports
  // 100.
  Qor_Flasher_Progress_SetNumberOfSteps(2);
  Qor_Flasher_Progress_UpdateStep("FPGA reconfiguration");
  qor::kit::OpenPort port;
  if (uint32_t code = Qor_Interface_OpenFirstAvailableInterface(descriptor, port.receive())) return code;
  if (uint32_t code = Qor_Fpga_Reconfiguration(port.get(), path)) return code;
  // Closed here so that a failure to close reaches the caller before Finish reports completion.
  if (uint32_t code = port.close()) return code;
  Qor_Flasher_Progress_Finish();
  return 0;
} catch (...) {
  return qor::flasher::kFlasher.failedCall(QOR_NO_PORT);
}
