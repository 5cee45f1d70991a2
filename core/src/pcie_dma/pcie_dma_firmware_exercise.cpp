// The firmware's own DMA test on a port's configured channel.
#include <vector>

#include "pcie_dma/pcie_dma.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_pcie_dma.h"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;

namespace {

// Passed to configuredChannel as the text recorded when the port has no configured channel.
constexpr const char* kNotConfigured = "pcie dma channel is not initialized";
// Rounding the second value up to a multiple of 8 must not wrap.
constexpr uint32_t kSecondValueMax = 0xFFFFFFF8u;

// Sends a test sub-function with {u32 0} on the port's configured channel.
uint32_t testStep(uint32_t port, uint8_t subFunction, bool resetWithoutChannel = false) {
  // Set only inside the action, which runs only after the port's and the channel's checks passed.
  // This lets a reset tell "no channel" apart from a failure of the command itself.
  bool configured = false;
  const uint32_t result = onConfiguredChannel(port, kNotConfigured, [&](PortRef& ref, DmaChannel& channel) {
    configured = true;
    const uint8_t zero[4] = {};
    return sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_TEST, subFunction, channel.channel, zero);
  });
  // A reset on a port without a channel reports 0 instead of QOR_ERR_API_NOT_INITIALIZED. Once the
  // action has run, any code from the firmware command is returned unchanged.
  return !configured && resetWithoutChannel && result == QOR_ERR_API_NOT_INITIALIZED ? 0 : result;
}

// The test's setup on the configured channel; a setup the firmware refused is reset again.
uint32_t setUpTest(PortRef& ref, const DmaChannel& channel, const Qor_PcieDmaTest_Config_t& config) {
  // Only run modes 0 and 1 pass; the setup sends runMode + 1, so the firmware sees 1 or 2.
  if (config.runMode > 1) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_UNKNOWN_MODE, "run mode value '%d' us unknown",
                                   config.runMode);
  }
  if (config.type != 0) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "type value '%d' us unknown",
                                   config.type);
  }
  // Example: 0xFFFFFFF8 + 7 = 0xFFFFFFFF, masked back to 0xFFFFFFF8; 0xFFFFFFF9 + 7 would wrap to
  // 0.
  if (config.secondValue > kSecondValueMax) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "second test value %u too large",
                                   config.secondValue);
  }
  // The 24-byte setup is 4 zero bytes, then bytes {1, runMode + 1, 0, 0}, then u32s {0,
  // firstValue, secondValue, secondValue rounded up to 8}. For example, secondValue 13 is sent
  // with 16.
  std::vector<uint8_t> setup(4, 0);
  setup.insert(setup.end(), {1, static_cast<uint8_t>(config.runMode + 1), 0, 0});
  appendU32(setup, {0, config.firstValue, config.secondValue, (config.secondValue + 7) & ~7u});
  if (uint32_t result =
          sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_TEST, QOR_PCIE_DMA_TEST_SETUP, channel.channel, setup)) {
    // The reset's own code is dropped; the caller gets the setup's code.
    const uint8_t zero[4] = {};
    sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_TEST, QOR_PCIE_DMA_TEST_RESET, channel.channel, zero);
    return result;
  }
  return 0;
}

}  // namespace

extern "C" {

uint32_t Qor_PcieDmaTest_Init(uint32_t port, const Qor_PcieDmaTest_Config_t* config) try {
  // These checks run before the port is looked up, so they are recorded through the port number
  // alone.
  if (config == nullptr) return Qor_ErrorHandler(port, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  if (config->flags != 0) return Qor_ErrorHandler(port, QOR_ERR_API_UNKNOWN_FLAG, "%s", "");
  if (config->reserved != 0) {
    return Qor_ErrorHandler(port, QOR_ERR_API_INVALID_PARAMETER, "reserved bytes have to be zero");
  }
  // The config pointer is read only inside the action, under the channel section.
  return onConfiguredChannel(port, kNotConfigured,
                             [config](PortRef& ref, DmaChannel& channel) { return setUpTest(ref, channel, *config); });
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_PcieDmaTest_Reset(uint32_t port) try {
  // Passing true makes a reset of a port with no channel succeed.
  return testStep(port, QOR_PCIE_DMA_TEST_RESET, true);
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_PcieDmaTest_Start(uint32_t port) try { return testStep(port, QOR_PCIE_DMA_TEST_START); } catch (...) {
  return failedCall(port);
}

uint32_t Qor_PcieDmaTest_Stop(uint32_t port) try { return testStep(port, QOR_PCIE_DMA_TEST_STOP); } catch (...) {
  return failedCall(port);
}

}  // extern "C"
