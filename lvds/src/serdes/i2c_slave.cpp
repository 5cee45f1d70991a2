// The emulated I2C slave of the data channel: the devices and registers that the controller answers on its own.
#include <vector>

#include "lvds_data_records.hpp"
#include "lvds_library.hpp"
#include "qor_lvds_data.h"

namespace {

using namespace qor;
using namespace qor::lvds;
namespace data = qor::lvds_data;

// Defines and deletes the I2C slave devices and registers that the data channel emulates. All four
// exported functions go through slaveCommand with two lambdas: one checks the caller's record, the
// other builds the wire record. Each call is a single exchange, and the answer is not read. The
// device flags allow bits 0 to 4, the register flags bits 0 and 1.
constexpr uint32_t kDeviceFlags = 0x1F;
constexpr uint32_t kRegisterFlags = 0x03;

// The checks of every slave function, then the record built by build() is sent.
template <class Check, class Build>
uint32_t slaveCommand(uint32_t port, const void* record, Check check, Build build) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(record, "record")) return code;
  if (uint32_t code = check(call)) return code;
  // Every slave record is built with the SlaveRegisterRecord size as its capacity.
  kit::RecordWriter request(sizeof(data::SlaveRegisterRecord));
  build(request);
  std::vector<uint8_t> answer;
  return call.exchange(data::kCommand, 1, request, answer);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_Common_Data_I2cSlaveDevice_Define(uint32_t port, const Qor_Lvds_Data_I2cSlaveDevice_t* device) {
  return slaveCommand(
      port, device,
      [device](const kit::Call& call) {
        if (uint32_t code = checkFlags(call, device->flags, kDeviceFlags)) return code;
        return call.checkReserved(device->reserved);
      },
      [device](kit::RecordWriter& request) {
        // The flags fit in a byte because checkFlags allowed at most 0x1F.
        request.record(data::SlaveDeviceRecord{data::kSlaveDeviceDefine, device->address,
                                               static_cast<uint8_t>(device->flags), device->setting, 0});
      });
}

// The record is four bytes: byte 0 is the device address and bytes 1 to 3 must be zero.
uint32_t Qor_Lvds_Common_Data_I2cSlaveDevice_Delete(uint32_t port, const uint8_t record[4]) {
  return slaveCommand(
      port, record, [record](const kit::Call& call) { return call.checkReserved(std::span(record + 1, 3)); },
      [record](kit::RecordWriter& request) {
        // Only the address is sent; the remaining fields go out as zero.
        request.record(data::SlaveDeviceRecord{data::kSlaveDeviceDelete, record[0], 0, 0, 0});
      });
}

uint32_t Qor_Lvds_Common_Data_I2cSlaveRegister_Define(uint32_t port,
                                                      const Qor_Lvds_Data_I2cSlaveRegister_t* slaveRegister) {
  return slaveCommand(
      port, slaveRegister,
      [slaveRegister](const kit::Call& call) {
        if (uint32_t code = checkFlags(call, slaveRegister->flags, kRegisterFlags)) return code;
        return call.checkReserved(slaveRegister->reserved);
      },
      [slaveRegister](kit::RecordWriter& request) {
        // The flags fit in a byte because checkFlags allowed at most 0x03.
        request.record(data::SlaveRegisterRecord{data::kSlaveRegisterDefine, slaveRegister->address,
                                                 static_cast<uint8_t>(slaveRegister->flags), 0,
                                                 slaveRegister->registerAddress, slaveRegister->value});
      });
}

uint32_t Qor_Lvds_Common_Data_I2cSlaveRegister_Delete(uint32_t port,
                                                      const Qor_Lvds_Data_I2cSlaveRegisterDelete_t* slaveRegister) {
  return slaveCommand(
      port, slaveRegister,
      [slaveRegister](const kit::Call& call) { return call.checkReserved(slaveRegister->reserved); },
      [slaveRegister](kit::RecordWriter& request) {
        request.record(data::SlaveRegisterDeleteRecord{data::kSlaveRegisterDelete, slaveRegister->address, 0,
                                                       slaveRegister->registerAddress});
      });
}

}  // extern "C"
