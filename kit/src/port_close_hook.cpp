/*
 * Implements the close hook of PortTable. The owner's address becomes the eight key bytes of an
 * asynchronous callback under command 0 and frame type 0. The core keeps a HookContext in user
 * data it allocates; on close it calls onRelease, which hands the port to the owner's release
 * function.
 */
#include <cstring>

#include "qor_async.h"
#include "qor_error_codes.h"
#include "qor_kit/port_table.hpp"

namespace qor::kit {
namespace {

constexpr uint8_t kNoCommand = 0;
constexpr uint8_t kCommandFrames = 0;

struct HookKey {
  // On a platform with 4-byte pointers, the upper four bytes stay zero.
  uint8_t bytes[8] = {};
  explicit HookKey(const void* owner) {
    const auto address = reinterpret_cast<uintptr_t>(owner);
    static_assert(sizeof address <= sizeof bytes);
    std::memcpy(bytes, &address, sizeof address);
  }
};

struct HookContext {
  void* owner;
  PortCloseHook::Released released;
};

// Frames never match the hook's key; should one ever do, it is ignored.
void neverCalled(uint32_t, void*, const uint8_t*, uint32_t) {}

void onRelease(uint32_t port, void* context) {
  HookContext hook;
  // Copied out with memcpy, so the core's buffer needs no particular alignment.
  std::memcpy(&hook, context, sizeof hook);
  hook.released(port, hook.owner);
}

}  // namespace

uint32_t PortCloseHook::attach(uint32_t port, void* owner, Released released) {
  const HookKey key(owner);
  void* userData = nullptr;
  const uint32_t code =
      Qor_AsyncCommunication_AddCallback(port, kNoCommand, kCommandFrames, key.bytes, sizeof key.bytes, neverCalled,
                                         onRelease, sizeof(HookContext), &userData);
  // A hook already registered for this owner counts as success; its stored context is left as it
  // is.
  if (code == QOR_ERR_API_CALLBACK_EXISTS) return 0;
  if (code != 0) return code;
  const HookContext hook{owner, released};
  // The core gave sizeof(HookContext) bytes of userData, which is where the owner and its release
  // function are kept.
  std::memcpy(userData, &hook, sizeof hook);
  return 0;
}

void PortCloseHook::detach(uint32_t port, void* owner) {
  const HookKey key(owner);
  // The removal's result is ignored: a port without the hook, or already closed, has nothing to
  // remove.
  Qor_AsyncCommunication_RemoveCallback(port, kNoCommand, kCommandFrames, key.bytes, sizeof key.bytes);
}

}  // namespace qor::kit
