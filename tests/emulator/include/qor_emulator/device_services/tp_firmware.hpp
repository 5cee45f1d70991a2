// The firmware's transport-protocol engine of a CAN, FlexRay or Ethernet interface (commands 0x8E and 0x8F of
// tp_protocol.hpp), as an emulated device runs it: each interface plugged into a bus talks there to a
// control unit (control_unit.hpp), channel n from address kTpTesterAddresses + n.
//
//   channel pool   channels 1 to `channels`; get hands out the lowest free one (found 0 when none), free and reset
//                  give it back
//   direct         segments of a request are put together (flags: bit 1 continues, bit 0 ends it); the whole request
//                  goes over the bus to the control unit once "sending" is over (setSendingTime: the state answer's
//                  bit A0 says so meanwhile). Sub-function 6 hands out the unit's answer in segments of
//                  setSegmentBytes once it has come back; while it is awaited, empty segments that say more follow;
//                  with nothing awaited, length 0 and no "more". With notification on (sub-function 7), the segments
//                  go out on their own once the answer is there.
//   faults         nextResponse(shape) for the next answer: a stream of empty segments, a segment that announces
//                  more than it carries, an answer cut inside its head, an empty one inside, an empty last one after
//                  the data; stopAnswering(): the engine answers nothing more.
// Every answer repeats {sub-function, channel}.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "qor_emulator/device.hpp"
#include "qor_emulator/device_services/control_unit.hpp"
#include "qor_emulator/device_services/response_queue.hpp"
#include "qor_emulator/device_services/unit_routes.hpp"

namespace qor::emulator {

inline constexpr uint16_t kTpTesterAddresses = 0x0100;

class TpFirmware : public std::enable_shared_from_this<TpFirmware> {
 public:
  struct QueuedSegment {
    uint32_t flags;
    uint8_t modeCode;
    uint16_t length;
  };

  // Answers 0x8E and 0x8F of the device while the returned firmware lives (the caller keeps it).
  static std::shared_ptr<TpFirmware> attachTo(Device& device, uint8_t channels = 4);
  // Puts the device's interface on the bus, its requests going to the control unit at unitAddress.
  void plugInto(uint8_t interfaceNumber, const TransportBus& bus, uint16_t unitAddress = kControlUnitAddress);

  // ---- the firmware's own behaviour ----
  void setSegmentBytes(size_t bytes);  // 4000 unless set
  void setSendingTime(std::chrono::milliseconds time);
  void nextResponse(ResponseShape shape);
  // A response that waits in the engine on the channel without a request (ready at once, or pushed when
  // notification is on).
  void queueResponse(uint8_t channel, Bytes data);
  void stopAnswering();

  // ---- what the host did (the latest kRecentEntries of each, recent_log.hpp) ----
  std::vector<QueuedSegment> segments(uint8_t channel) const;
  std::vector<Bytes> requests(uint8_t channel) const;
  std::optional<Bytes> initialisation(uint8_t channel) const;  // the 16 parameter bytes
  std::vector<Bytes> starts(uint8_t channel) const;            // data of sub-function 2
  std::vector<Bytes> stops(uint8_t channel) const;             // data of sub-function 4
  unsigned polls(uint8_t channel, uint8_t subFunction) const;
  bool notification(uint8_t channel) const;
  std::set<uint8_t> channelsInUse() const;

 private:
  struct Channel {
    Bytes assembling;
    std::vector<QueuedSegment> segments;
    std::vector<Bytes> requests;
    std::optional<Bytes> initialisation;
    std::vector<Bytes> starts, stops;
    std::map<uint8_t, unsigned> polls;
    EngineClock::time_point sendingUntil{};
    bool notification = false;
    ResponseQueue responses;
    FirmwareMessageHeader header{};  // of the channel's last command: unsolicited segments go the same way
  };

  // A whole request for the control unit, sent once the engine's lock is released.
  struct Outgoing {
    uint8_t interfaceNumber;
    uint8_t channel;
    Bytes request;
  };

  TpFirmware(Device& device, uint8_t channels);
  Reply answerPool(const ReceivedFrame& frame);
  Reply answerDirect(const ReceivedFrame& frame);
  Reply serveDirect(const ReceivedFrame& frame, std::optional<Outgoing>& outgoing);
  Bytes segmentAnswer(uint8_t number, Channel& channel);                                      // mutex_ held
  void completeRequest(uint8_t number, Channel& channel, std::optional<Outgoing>& outgoing);  // mutex_ held
  void heard(uint8_t interfaceNumber, uint8_t number, Bytes response);
  void scheduleDelivery(uint8_t number, Channel& channel);  // mutex_ held
  void deliver(uint8_t number);

  Device& device_;
  UnitRoutes routes_;
  const uint8_t channelCount_;
  mutable std::mutex mutex_;  // guards what follows
  std::map<uint8_t, Channel> channels_;
  std::set<uint8_t> inUse_;
  size_t segmentBytes_ = 4000;
  std::chrono::milliseconds sendingTime_{0};
  ResponseShape nextShape_;
  bool answering_ = true;
  DeliveryClock clock_;  // last: stopped before the rest goes
};

}  // namespace qor::emulator
