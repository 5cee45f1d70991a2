// The data channel of an LVDS controller: command 0x60, records in lvds_data_records.hpp. It keeps
// - the data properties (ids 0 to 13; the data mode 0 starts at 0),
// - the registers of the chips on the link, one byte per (device, register); a block write or read goes over the
//   registers from the one named upward,
// - the emulated I2C slave's devices and registers, which the I2C transfers reach: a transfer to a defined device
//   takes its first tx byte as the register, writes the further tx bytes to that register and the ones after it
//   (the low byte of each value) and reads rx bytes the same way; a transfer to an address without a device is not
//   acknowledged (status 1, nothing read),
// - SPI and UART transfers that loop back: the rx bytes are the tx bytes, repeated as far as asked; a UART transfer
//   in time-stamp mode gives stamp timeStampOf(i) to its byte i,
// - the frame generator's raw data (sub-functions 0 and 1): a read gives the bytes written last.
// A started operation (register access or transfer) reports done at the poll that setPollsUntilDone names.
// Every request is kept by its sub-function, in arrival order.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

class LvdsDataChannel {
 public:
  struct RegisterWrite {
    uint32_t flags;
    uint8_t device;
    uint16_t registerIndex;
    Bytes bytes;  // the value alone unless the flags send data bytes
    bool operator==(const RegisterWrite&) const = default;
  };
  struct SlaveDevice {
    uint8_t flags;
    uint8_t setting;
  };
  struct SlaveRegister {
    uint8_t flags;
    uint16_t value;
  };

  // Answers command 0x60 of the device from now on.
  explicit LvdsDataChannel(Device& device);

  // ---- the controller's behaviour ----
  // The poll that reports a started operation done (1: the first); 0: never.
  void setPollsUntilDone(uint32_t polls);
  // The request of this sub-function after `skipping` more of them gets a negative acknowledge of this code.
  void refuseNext(uint32_t subFunction, uint32_t code, uint32_t skipping = 0);
  // Poll answers that end after this many bytes (a controller that sends less than it reports); 0: whole answers.
  void cutPollAnswers(size_t bytes);
  // The I2C poll answer's status byte and the byte at 7 (bit 0: the status is no acknowledge bits).
  void setI2cStatus(uint8_t status, uint8_t statusKind);
  // The count the next poll answers report, whatever the operation moved (a controller that lies).
  void reportCount(uint16_t count);
  void setRegister(uint8_t device, uint16_t registerIndex, uint8_t value);
  void setProperty(uint16_t id, Bytes value);
  static uint64_t timeStampOf(uint32_t index) { return 0x5500000000000000ull + index; }

  // ---- what the host did ----
  std::vector<uint32_t> requests() const;
  std::vector<RegisterWrite> registerWrites() const;
  std::optional<uint8_t> registerValue(uint8_t device, uint16_t registerIndex) const;
  std::optional<Bytes> property(uint16_t id) const;
  // Every property set, in order.
  std::vector<std::pair<uint16_t, Bytes>> propertySets() const;
  std::map<uint8_t, SlaveDevice> slaveDevices() const;
  std::map<std::pair<uint8_t, uint16_t>, SlaveRegister> slaveRegisters() const;
  Bytes rawData() const;

 private:
  struct Pending {
    uint32_t pollSubFunction = 0;
    Bytes answer;  // the poll answer once done
  };

  Reply answer(const ReceivedFrame& frame);
  Reply start(const ReceivedFrame& frame, uint32_t sub);
  Reply poll(const ReceivedFrame& frame, uint32_t sub);
  Bytes registerAccess(uint32_t sub, std::span<const uint8_t> parameters);
  Bytes i2cTransfer(std::span<const uint8_t> parameters);
  Bytes loopBack(uint32_t sub, std::span<const uint8_t> parameters);

  mutable std::mutex mutex_;  // guards what follows
  uint32_t pollsUntilDone_ = 1;
  struct Refusal {
    uint32_t skipping;
    uint32_t code;
  };
  std::map<uint32_t, Refusal> refusals_;
  size_t cutPolls_ = 0;
  uint8_t i2cStatus_ = 0;
  uint8_t i2cStatusKind_ = 0;
  std::optional<uint16_t> reportedCount_;
  std::vector<uint32_t> requests_;
  std::vector<RegisterWrite> writes_;
  std::map<std::pair<uint8_t, uint16_t>, uint8_t> registers_;
  std::map<uint16_t, Bytes> properties_;
  std::vector<std::pair<uint16_t, Bytes>> propertySets_;
  std::map<uint8_t, SlaveDevice> slaveDevices_;
  std::map<std::pair<uint8_t, uint16_t>, SlaveRegister> slaveRegisters_;
  Bytes raw_;
  std::optional<Pending> pending_;
  uint32_t polls_ = 0;
};

}  // namespace qor::emulator
