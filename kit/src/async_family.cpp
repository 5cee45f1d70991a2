/*
 * Asynchronous command families and relay failure reports. An AsyncFamily holds a command byte and
 * a key of up to eight control bytes; it sends requests that expect no direct answer and removes
 * the callback registered under the same command, response type and key. reportRelayFailure passes
 * a short text naming the failing function to the port's error callback.
 */
#include "qor_kit/async_family.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace qor::kit {

AsyncFamily::AsyncFamily(uint8_t command, std::initializer_list<uint8_t> key, uint32_t decodedBytes)
    : command_(command), keyLength_(static_cast<uint8_t>(key.size())), decodedBytes_(decodedBytes) {
  // The key length is stored in a byte and the key copied into key_, so a longer key is refused
  // before either is used.
  if (key.size() > key_.size()) throw std::length_error("an asynchronous key holds at most 8 bytes");
  std::copy(key.begin(), key.end(), key_.begin());
}

uint32_t AsyncFamily::request(const Call& call, const RecordWriter& record) const {
  // The key length doubles as the number of control bytes, so the asynchronous answer is matched
  // on exactly the key's bytes.
  return call.request(command_, keyLength_, record);
}

uint32_t AsyncFamily::remove(uint32_t port) const {
  return Qor_AsyncCommunication_RemoveCallback(port, command_, kResponseType, key_.data(), keyLength_);
}

void reportRelayFailure(uint32_t port, uint32_t code, const char* function) {
  char text[256];
  const int length = std::snprintf(text, sizeof text, "'%s' error", function);
  // snprintf gives the untruncated length, so it is clamped to the buffer and one is added for the
  // terminator: "Send" yields "'Send' error", 12 characters, so 13; a truncated text gives 256.
  const auto withTerminator = static_cast<uint32_t>(std::min<size_t>(length < 0 ? 0 : length, sizeof text - 1) + 1);
  Qor_AsyncCommunication_CallErrorCallback(port, code, text, withTerminator);
}

}  // namespace qor::kit
