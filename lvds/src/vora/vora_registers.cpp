/*
 * Writes and reads the unit's registers through an ApixLink, each access as one RegisterFrame
 * holding a value or tag next to the masked address and its size code. A read sends a tagged
 * request, asks for the answer, and polls received frames until one carries its tag. A size above
 * kLastSize fails before anything is sent.
 */
#include "vora/vora_registers.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_async.h"
#include "qor_shared/byte_reader.hpp"
#include "vora_frames.hpp"

namespace qor::lvds {

namespace {

using namespace qor::vora;
using Clock = std::chrono::steady_clock;

constexpr auto kReadLimit = std::chrono::milliseconds(500);
constexpr auto kPollPause = std::chrono::milliseconds(1);

// The tag of the next read. Reads of every port and of the sequence workers share it: taken whole, no two reads in
// flight carry the same tag until 256 later ones have been sent.
std::atomic<uint8_t> gReadIndex{0};

// The size code is ORed into the masked address, and the word is copied bytewise into the frame's
// address field.
RegisterFrame frameOf(uint32_t data, uint32_t address, uint32_t sizeCode) {
  RegisterFrame frame{};
  frame.data = data;
  const uint32_t word = (address & kAddressMask) | sizeCode;
  std::memcpy(frame.address, &word, sizeof frame.address);
  return frame;
}

std::span<const uint8_t> bytesOf(const RegisterFrame& frame) {
  return {reinterpret_cast<const uint8_t*>(&frame), sizeof frame};
}

}  // namespace

uint32_t VoraRegisters::write(uint32_t address, uint8_t size, uint32_t value) const {
  if (size > kLastSize) return kLvds.fail(port_, kLvds.code(kUnknownMode));
  const RegisterFrame frame = frameOf(value << kWriteValueShifts[size], address, kWriteSizeCodes[size]);
  return link_.command(kRegisterCommand, bytesOf(frame));
}

uint32_t VoraRegisters::read(uint32_t address, uint8_t size, uint32_t* value) const {
  *value = 0;
  if (size > kLastSize) return kLvds.fail(port_, kLvds.code(kUnknownMode));
  // Relaxed ordering is enough because only the tag's uniqueness matters; the counter wraps after
  // 255.
  const uint8_t tag = gReadIndex.fetch_add(1, std::memory_order_relaxed);
  const RegisterFrame frame = frameOf(uint32_t{tag} << kTagShift, address, kReadSizeCodes[size]);
  if (uint32_t code = link_.command(kRegisterCommand, bytesOf(frame))) return code;
  const auto start = Clock::now();
  const uint8_t askAnswer[] = {kAnswerRequest};
  std::array<uint8_t, kAnswerFrameSize> buffer{};
  // The answer is asked for once, and again only after the unit reports it not ready.
  bool ask = true;
  while (Clock::now() - start <= kReadLimit) {
    if (ask) {
      if (uint32_t code = link_.command(kAnswerCommand, askAnswer)) return code;
      ask = false;
    }
    uint32_t received = buffer.size();
    if (uint32_t code = link_.read(buffer, &received)) return code;
    // The received length is clamped to the buffer, and a frame without the answer marker and kind
    // is skipped after a 1 ms pause.
    const auto answer = readAt<AnswerFrame>(std::span(buffer).first(std::min<size_t>(received, buffer.size())), 0);
    if (!answer || answer->marker != kAnswerMarker || answer->kind != kAnswerKind) {
      std::this_thread::sleep_for(kPollPause);
      continue;
    }
    // Not ready: the answer is asked for again on the next round, without a pause.
    if (answer->status == kAnswerNotReady) {
      ask = true;
    } else if (answer->tag == tag) {
      *value = answer->value;
      return 0;
    }
    // An answer of another read is passed over.
  }
  // The 500 ms run from after the request was sent; errors from the link return at once, without
  // this timeout.
  return kLvds.fail(port_, kLvds.code(kResponseTimeout));
}

uint32_t CoreApixLink::command(uint8_t command, std::span<const uint8_t> data) {
  return Qor_Apix_Command(port_, uint32_t{0}, command, static_cast<uint32_t>(data.size()), data.data());
}

uint32_t CoreApixLink::read(std::span<uint8_t> buffer, uint32_t* size) {
  *size = static_cast<uint32_t>(buffer.size());
  return Qor_Apix_Read(port_, 0, size, buffer.data());
}

}  // namespace qor::lvds
