// The pattern generators of an LVDS controller: command 0x26 with two control bytes, records in
// lvds_generator_records.hpp. Each generator, by its index, keeps what it was last given (pattern type,
// picture format, pattern data, definition, timing, properties, video timings) and whether it is enabled and
// started; every answer repeats the request's head and the readings give back what was set.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

class LvdsPatternGenerators {
 public:
  struct Generator {
    uint32_t patternType = 0;
    uint8_t pictureFormat = 0;
    Bytes data;
    uint16_t firstValue = 0, secondValue = 0;
    uint8_t firstByte = 0, secondByte = 0;
    uint32_t firstTiming = 0, secondTiming = 0;
    std::map<uint16_t, uint32_t> properties;
    std::array<uint16_t, 6> videoTimings{};
    bool enabled = false;
    bool started = false;
    uint32_t resets = 0;
  };

  // Answers command 0x26 of the device from now on.
  explicit LvdsPatternGenerators(Device& device);

  // The generator as a test sets it up before the host reads it.
  void setGenerator(uint8_t index, Generator generator);
  // The next answer to a property read names this id in place of the one asked for.
  void answerPropertyAs(uint16_t id);
  // The next data read declares this length whatever it sends.
  void declareDataLength(uint16_t length);

  std::optional<Generator> generator(uint8_t index) const;
  // Every request as (sub-function, generator), in arrival order.
  std::vector<std::pair<uint8_t, uint8_t>> requests() const;
  // The parameter bytes of the last request.
  Bytes lastRequest() const;

 private:
  Reply answer(const ReceivedFrame& frame);

  mutable std::mutex mutex_;  // guards what follows
  std::map<uint8_t, Generator> generators_;
  std::optional<uint16_t> propertyIdAnswered_;
  std::optional<uint16_t> declaredLength_;
  std::vector<std::pair<uint8_t, uint8_t>> requests_;
  Bytes lastRequest_;
};

}  // namespace qor::emulator
