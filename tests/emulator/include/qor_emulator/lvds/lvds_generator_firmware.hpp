// The frame generator of an LVDS controller: commands 0x20, 0x21, 0x27 and 0x30 to 0x54, records in
// lvds_generator_records.hpp (its raw data are the data channel's, LvdsDataChannel). It keeps
// - the image store of 256 files, each the bytes of one upload: a first chunk (0x30) opens the upload of a file with
//   its total, later chunks of that file add to it in order, the one that reaches the total stores it; a chunk that
//   does not fit its upload is refused (negative acknowledge) and the upload dropped;
// - what it gives back of a stored file, both in chunks of at most chunkSize bytes, each answer announcing the bytes
//   still to come: the file itself (0x54), byte for byte as uploaded, and its preview (0x52): every tenth pixel of
//   every tenth row of the file's bitmap, rows top-down, packed, the first and third byte of every three exchanged. A
//   preview that fits one answer is followed by an empty one, as the library asks twice;
// - a stored file's information (0x51) read from its bitmap headers, and the memory's list (0x50);
// - the display: what it shows (a file, two interleaved, a colour, a buffer put together from its 0x45 chunks) and
//   the display properties last set;
// - properties by channel and id, the multiplexer's sources and the hardware information a test gives it.
// At open it tells the core that it generates frames and grabs none. Every request is kept as (command, first
// parameter byte) in arrival order.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "lvds_generator_records.hpp"
#include "qor_emulator/device.hpp"

namespace qor::emulator {

class LvdsGeneratorFirmware {
 public:
  struct Display {
    enum class Kind { None, File, Interleaved, Colour, Buffer };
    Kind kind = Kind::None;
    uint8_t file = 0, second = 0;
    Bytes colour{};  // the 0x42 record
    Bytes buffer{};
    std::array<uint16_t, 4> fields{};
    uint32_t bufferChunks = 0;
  };
  // A lie in the chunks of a preview or image read-back.
  enum class ChunkFault {
    None,
    Repeats,          // every answer is the first chunk again
    LongerThanSent,   // the second answer declares more than it carries
    HugeTotal,        // the first answer announces 4 GiB still to come
    BeyondAnnounced,  // the second answer carries more than the first announced
  };

  // Answers the generator's commands of the device from now on.
  explicit LvdsGeneratorFirmware(Device& device);

  // ---- the generator's behaviour ----
  void setChunkSize(uint32_t bytes);
  void setChunkFault(uint8_t command, ChunkFault fault);
  // Answers of this command come after this delay.
  void delayAnswers(uint8_t command, std::chrono::milliseconds delay);
  void refuseNext(uint8_t command, uint32_t code);
  void storeFile(uint8_t file, Bytes bytes);
  void setMii(bool present);
  void setDeviceInfo(const lvds_generator::DeviceInfoAnswer& answer);
  void setHardwareInfo2(const lvds_generator::HardwareInfo2Answer& answer);
  // The memory answer as given, in place of the one the store makes.
  void setMemoryInfo(const lvds_generator::MemoryInfoAnswer& answer);
  // The next property answer names this id.
  void answerPropertyAs(uint16_t id);

  // ---- what the host did ----
  std::optional<Bytes> file(uint8_t number) const;
  Display display() const;
  Bytes displayProperties() const;   // the 0x20 record last received
  Bytes displayProperties2() const;  // the 0x21 sub-function 0 record last received
  std::optional<Bytes> property(uint8_t channel, uint16_t id) const;
  std::pair<uint8_t, uint8_t> muxSource() const;
  uint32_t muxFlags() const;
  std::vector<std::pair<uint8_t, uint8_t>> requests() const;
  // The bytes of the preview that 0x52 gives for a stored file.
  static Bytes previewOf(const Bytes& bitmap);

 private:
  struct Upload {
    uint8_t file = 0;
    uint32_t total = 0;
    Bytes bytes;
  };
  struct Stream {
    uint8_t file = 0;
    Bytes bytes;
    uint32_t offset = 0;
    uint32_t answers = 0;
    bool closing = false;  // the last chunk went out in the first answer: an empty one follows
  };

  Reply answer(const ReceivedFrame& frame);
  // With mutex_ held.
  Reply answerNow(const ReceivedFrame& frame);
  Reply controller(const ReceivedFrame& frame);
  Reply propertyCommand(const ReceivedFrame& frame);
  Reply saveChunk(const ReceivedFrame& frame);
  Reply displayBuffer(const ReceivedFrame& frame);
  Reply chunk(const ReceivedFrame& frame, bool preview);
  Bytes fileInfo(uint8_t number) const;
  Bytes memoryInfo() const;

  mutable std::mutex mutex_;  // guards what follows
  uint32_t chunkSize_ = 1000;
  std::map<uint8_t, ChunkFault> faults_;
  std::map<uint8_t, std::chrono::milliseconds> delays_;
  std::map<uint8_t, uint32_t> refusals_;
  std::map<uint8_t, Bytes> files_;
  std::optional<Upload> upload_;
  std::map<uint8_t, Stream> streams_;  // by command
  bool mii_ = false;
  lvds_generator::DeviceInfoAnswer deviceInfo_{};
  lvds_generator::HardwareInfo2Answer hardwareInfo2_{};
  std::optional<lvds_generator::MemoryInfoAnswer> memoryInfo_;
  std::optional<uint16_t> propertyIdAnswered_;
  Display display_;
  Bytes displayProperties_, displayProperties2_;
  std::map<std::pair<uint8_t, uint16_t>, Bytes> properties_;
  std::pair<uint8_t, uint8_t> muxSource_{};
  uint32_t muxFlags_ = 0;
  std::vector<std::pair<uint8_t, uint8_t>> requests_;
};

}  // namespace qor::emulator
